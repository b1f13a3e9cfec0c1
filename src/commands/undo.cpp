#include "commands/undo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "commands/file_operations.h"
#include "commands/navigation.h"
#include "commands/trash.h"
#include "commands/tree_commands.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/signals.h"

namespace {

std::string parent_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// How a name is shown: as the listing has it when it is in the directory
// shown, else in full.
std::string shown_name(const Editor& editor, const std::string& path) {
    if (parent_of(path) == editor.views.top->dir_name)
        return path.substr(path.rfind('/') + 1);
    return path;
}

// A file that must be the one made and as it was made: the same file,
// and for data that can be lost, of the same size and modification time.
bool unchanged(const struct stat& now, const struct stat& made, bool data_matters) {
    if (!same_identity(now, made))
        return false;
    return !data_matters ||
           (now.st_size == made.st_size && now.st_mtim.tv_sec == made.st_mtim.tv_sec &&
            now.st_mtim.tv_nsec == made.st_mtim.tv_nsec);
}

// How taking one change back went.
struct UndoEnd {
    bool done = false;
    // The change can never be taken back: it leaves the list all the same.
    bool dropped = false;
    std::string why;  // for a refusal
    std::string note; // after a success, what stayed
};

UndoEnd undone() {
    UndoEnd end;
    end.done = true;
    return end;
}

UndoEnd refused(const Editor& editor, const std::string& path, const char* reason) {
    UndoEnd end;
    end.why = "`" + shown_name(editor, path) + "' " + reason;
    return end;
}

UndoEnd refused(std::string why) {
    UndoEnd end;
    end.why = std::move(why);
    return end;
}

UndoEnd refused(int error) {
    UndoEnd end;
    end.why = std::strerror(error);
    return end;
}

UndoEnd never(std::string why) {
    UndoEnd end;
    end.dropped = true;
    end.why = std::move(why);
    return end;
}

// What stops a change's file at path from being taken back, or none
// (now: its status). One gone since leaves nothing to take back: its
// change leaves the list, so that the next `u' goes on to the one before.
UndoEnd check_made(const Editor& editor, const std::string& path, const struct stat& made,
                   bool data_matters, struct stat& now) {
    if (lstat(path.c_str(), &now) != 0) {
        if (errno == ENOENT)
            return never("`" + shown_name(editor, path) + "' is no longer there");
        return refused(errno);
    }
    if (!unchanged(now, made, data_matters))
        return refused(editor, path, "changed meanwhile");
    return undone();
}

// Whether the tree folva made at change.to is still as folva left it;
// found gets its entries.
UndoEnd check_made_tree(const Editor& editor, const Change& change, CopiedSet& found) {
    TreeCheckRules rules;
    rules.since = change.done_at;
    rules.directories_emptied = change.partly_undone;
    TreeResult checked = check_made_tree(change.to.c_str(), change.made, rules, found);
    if (checked.error == ESTALE) // named from the tree's own name as shown
        return refused("`" + shown_name(editor, change.to) +
                       (checked.where.empty() ? "" : "/" + checked.where) + "' changed meanwhile");
    if (checked.error == ECANCELED)
        return refused("stopped: `" + shown_name(editor, change.to) + "' left as it was");
    return checked.error ? refused(checked.why) : undone();
}

// A directory copied whole goes with everything in it, while all of it is
// as the copy left it; the removal takes only what the check found.
UndoEnd remove_copied_tree(const Editor& editor, Change& change) {
    CopiedSet found;
    UndoEnd checked = check_made_tree(editor, change, found);
    if (!checked.done)
        return checked;
    TreeResult removed = delete_tree(change.to.c_str(), change.made, &found);
    const std::string name = "`" + shown_name(editor, change.to) + "'";
    if (removed.error == 0 && removed.note.empty())
        return undone();
    if (removed.files > 0)
        change.partly_undone = true;
    if (removed.error == ECANCELED)
        return refused("stopped: " + with_thousands(removed.files) + " removed, the rest of " +
                       name + " left");
    if (removed.error == ESTALE)
        return refused(editor, change.to, "changed meanwhile");
    return refused(removed.error ? removed.why : removed.note);
}

// The file copied still at its name, as it was copied: the copy is then
// not the only place that holds what was copied.
bool source_unchanged(const Change& change) {
    struct stat now;
    return change.old.st_ino != 0 && lstat(change.from.c_str(), &now) == 0 &&
           same_inode(now, change.old) && now.st_size == change.old.st_size &&
           now.st_mtim.tv_sec == change.old.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == change.old.st_mtim.tv_nsec;
}

UndoEnd remove_made(const Editor& editor, Change& change, bool data_matters) {
    struct stat now;
    // A directory's own size and time move as the undo of its tree empties
    // it: what it holds is checked entry by entry instead.
    const bool top_data = data_matters && !S_ISDIR(change.made.st_mode);
    UndoEnd checked = check_made(editor, change.to, change.made, top_data, now);
    if (!checked.done)
        return checked;
    if (change.kind == ChangeKind::copied && S_ISDIR(now.st_mode))
        return remove_copied_tree(editor, change);
    if (change.kind == ChangeKind::copied && !source_unchanged(change))
        return refused(editor, change.from, "changed since the copy");
    const bool link = change.kind == ChangeKind::linked;
    if (link && now.st_nlink < 2)
        return refused(editor, change.to, "is the file's only name now");
    // A link goes only while its file keeps another name, seen once it is
    // set aside: the other may go in the moment between.
    int failed = link           ? remove_agreed_link(change.to.c_str(), now)
                 : data_matters ? remove_agreed_unwritten(change.to.c_str(), now)
                                : remove_agreed(change.to.c_str(), now);
    if (failed == ENOTEMPTY || failed == EEXIST)
        return refused(editor, change.to, "is not empty");
    if (failed == ESTALE && link && lstat(change.to.c_str(), &now) == 0 &&
        same_inode(now, change.made) && now.st_nlink < 2)
        return refused(editor, change.to, "is the file's only name now");
    if (failed == ESTALE)
        return refused(editor, change.to, "changed meanwhile");
    return failed ? refused(failed) : undone();
}

// A move onto another file system goes back the way it came: copied back
// (a tree only while all of it is as the move left it), checked, and only
// then taken away; nothing at the old name is replaced.
UndoEnd move_back_across(const Editor& editor, const Change& change, const struct stat& now) {
    if (S_ISDIR(now.st_mode)) {
        CopiedSet found;
        UndoEnd checked = check_made_tree(editor, change, found);
        if (!checked.done)
            return checked;
    }
    struct stat there;
    if (lstat(change.from.c_str(), &there) == 0)
        return refused(editor, change.from, "exists now"); // before a copy that may take long
    TreeResult moved = move_across_to(change.to.c_str(), change.from.c_str(), nullptr);
    if (moved.error == ECANCELED)
        return refused("stopped: `" + shown_name(editor, change.to) + "' left as it was");
    if (moved.error == EEXIST)
        return refused(editor, change.from, "exists now");
    if (moved.error)
        return refused(moved.why.empty() ? std::string(std::strerror(moved.error)) : moved.why);
    UndoEnd end = undone();
    end.note = moved.note;
    return end;
}

UndoEnd move_to_where_it_was(const Editor& editor, const Change& change) {
    struct stat now;
    UndoEnd checked = check_made(editor, change.to, change.made, false, now);
    if (!checked.done)
        return checked;
    int failed = move_if_same(change.to, change.from, change.made);
    if (failed == EXDEV)
        return move_back_across(editor, change, now);
    if (failed == EEXIST)
        return refused(editor, change.from, "exists now");
    if (failed == ESTALE)
        return refused(editor, change.to, "changed meanwhile");
    return failed ? refused(failed) : undone();
}

UndoEnd move_back(const Editor& editor, const Change& change) {
    UndoEnd end = move_to_where_it_was(editor, change);
    if (end.done && change.replaced) {
        const std::string replaced =
            "the `" + shown_name(editor, change.to) + "' it replaced can't be brought back";
        end.note = end.note.empty() ? replaced : end.note + ", " + replaced;
    }
    return end;
}

UndoEnd restore(const Editor& editor, const Change& change) {
    struct stat trashed;
    if (lstat(change.to.c_str(), &trashed) != 0 && errno == ENOENT)
        return never("`" + shown_name(editor, change.from) + "' is no longer in the trash");
    int failed = restore_from_trash({change.to, change.info}, change.from, change.made);
    if (failed == EEXIST)
        return refused(editor, change.from, "exists now");
    if (failed == ESTALE)
        return refused(editor, change.to, "changed meanwhile");
    return failed ? refused(failed) : undone();
}

int write_kept(int from, int to) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        ssize_t got = pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : 0;
        for (ssize_t put = 0; put < got;) {
            ssize_t wrote = write(to, buffer + put, static_cast<std::size_t>(got - put));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return wrote < 0 ? errno : EIO;
            put += wrote;
        }
        at += got;
    }
}

// The file gzip's work removed, written again in a new file beside its
// old name that takes that name only while it is free: a compressed file
// from its compressed form, whose data and times are the original's; an
// uncompressed one from its own data, kept (gzip would make other bytes).
int write_back(const Change& change) {
    std::string scratch;
    int fd = open_scratch_beside(change.from.c_str(), scratch);
    if (fd < 0)
        return errno;
    // An end by a signal while gzip works takes the scratch file away.
    remember_scratch_file(scratch.c_str());
    int failed = 0;
    if (change.kind == ChangeKind::compressed) {
        char gzip[] = "gzip", decompress[] = "-d", to_output[] = "-c", options_end[] = "--";
        std::string compressed = change.to;
        char* argv[] = {gzip, decompress, to_output, options_end, compressed.data(), nullptr};
        if (!run_program("gzip", argv, true, fd))
            failed = program_interrupted() ? EINTR : EIO;
    } else {
        failed = write_kept(change.kept.fd, fd);
    }
    if (failed == 0)
        take_attributes(fd, change.old);
    if (close(fd) != 0 && failed == 0)
        failed = errno;
    if (failed == 0)
        failed = rename_without_replacing(scratch.c_str(), change.from.c_str());
    if (failed)
        unlink(scratch.c_str());
    forget_scratch_file();
    return failed;
}

UndoEnd put_back_original(const Editor& editor, const Change& change) {
    if (change.kind == ChangeKind::uncompressed && change.kept.fd < 0)
        return never("the data of `" + shown_name(editor, change.from) + "' is no longer kept");
    struct stat now;
    UndoEnd checked = check_made(editor, change.to, change.made, true, now);
    if (!checked.done)
        return checked;
    int failed = write_back(change);
    if (failed == EEXIST)
        return refused(editor, change.from, "exists now");
    if (failed == EIO)
        return refused(program_complaint());
    if (failed)
        return refused(failed);
    // The original is back; the other form goes only while it is the one
    // made, as it was made.
    failed = remove_agreed_unwritten(change.to.c_str(), now);
    return failed ? refused(failed) : undone();
}

// The mode or group the file had, set again on the same file only.
UndoEnd set_attribute_back(const Editor& editor, const Change& change) {
    int fd = open(change.to.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? refused(editor, change.to, "is no longer there") : refused(errno);
    struct stat now;
    int failed = fstat(fd, &now) != 0 ? errno : 0;
    if (failed == 0 && !same_identity(now, change.old)) {
        close(fd);
        return refused(editor, change.to, "changed meanwhile");
    }
    if (failed == 0 && change.kind == ChangeKind::mode_changed) {
        // chmod has no form that takes a descriptor opened for the file
        // alone; through /proc it is still the file looked at.
        std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
        mode_t mode = change.old.st_mode & 07777;
        if (chmod(by_descriptor.c_str(), mode) != 0 &&
            (errno != ENOENT || chmod(change.to.c_str(), mode) != 0))
            failed = errno;
    } else if (failed == 0 &&
               fchownat(fd, "", static_cast<uid_t>(-1), change.old.st_gid, AT_EMPTY_PATH) != 0) {
        failed = errno;
    }
    close(fd);
    return failed ? refused(failed) : undone();
}

UndoEnd undo_change(const Editor& editor, Change& change) {
    switch (change.kind) {
    case ChangeKind::moved:
        return move_back(editor, change);
    case ChangeKind::copied:
    case ChangeKind::made_file:
        return remove_made(editor, change, true);
    case ChangeKind::linked:
    case ChangeKind::symlinked:
    case ChangeKind::made_directory:
        return remove_made(editor, change, false);
    case ChangeKind::trashed:
        return restore(editor, change);
    case ChangeKind::deleted_for_good:
        return never("`" + shown_name(editor, change.from) + "' was deleted for good");
    case ChangeKind::copied_over:
        return never("the copy replaced `" + shown_name(editor, change.to) + "'");
    case ChangeKind::compressed:
    case ChangeKind::uncompressed:
        return put_back_original(editor, change);
    case ChangeKind::mode_changed:
    case ChangeKind::group_changed:
        return set_attribute_back(editor, change);
    }
    return never("unknown change");
}

// What was taken back, for the message row: "rename of `a' to `b'".
std::string described(const Editor& editor, const Change& change) {
    auto quoted = [&editor](const std::string& path) {
        return "`" + shown_name(editor, path) + "'";
    };
    switch (change.kind) {
    case ChangeKind::moved:
        return "rename of " + quoted(change.from) + " to " + quoted(change.to);
    case ChangeKind::copied:
        return "copy of " + quoted(change.from) + " to " + quoted(change.to);
    case ChangeKind::linked:
        return "link of " + quoted(change.from) + " to " + quoted(change.to);
    case ChangeKind::symlinked:
        return "symbolic link " + quoted(change.to);
    case ChangeKind::made_file:
        return "new file " + quoted(change.to);
    case ChangeKind::made_directory:
        return "new directory " + quoted(change.to);
    case ChangeKind::trashed:
        return "deletion of " + quoted(change.from);
    case ChangeKind::compressed:
        return "compression of " + quoted(change.from);
    case ChangeKind::uncompressed:
        return "uncompression of " + quoted(change.from);
    case ChangeKind::mode_changed:
        return "mode change of " + quoted(change.to);
    case ChangeKind::group_changed:
        return "group change of " + quoted(change.to);
    case ChangeKind::deleted_for_good:
    case ChangeKind::copied_over:
        break;
    }
    return "change";
}

std::string described_set(const Editor& editor, const Change& change, int count) {
    if (count == 1)
        return described(editor, change);
    if (change.kind == ChangeKind::made_directory)
        return described(editor, change) + " and " + std::to_string(count - 1) + " inside it";
    // "rename of `a' to `b'" becomes "rename of 3 files".
    std::string what = described(editor, change);
    std::size_t end = what.find(" of `");
    what.resize(end != std::string::npos ? end : what.find(" `"));
    return what + " of " + std::to_string(count) + " files";
}

} // namespace

std::string absolute_name(const Editor& editor, const char* name) {
    if (name[0] == '/')
        return name;
    // "./x" is x of the directory shown, and is shown as such.
    std::string_view rest(name);
    while (rest.starts_with("./")) {
        rest.remove_prefix(2);
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
    }
    std::string dir = editor.views.top->dir_name;
    return (dir == "/" ? std::string() : dir) + "/" + std::string(rest);
}

void note_change(Editor& editor, Change change) {
    record_change(editor.changes, std::move(change));
}

namespace {

Change made_change(Editor& editor, ChangeKind kind, const char* from, const char* to,
                   uint32_t set) {
    Change change;
    change.kind = kind;
    change.set = set;
    if (from)
        change.from = absolute_name(editor, from);
    change.to = absolute_name(editor, to);
    return change;
}

void note_made_change(Editor& editor, Change change) {
    if (lstat(change.to.c_str(), &change.made) != 0)
        return; // gone already: nothing to take back
    // What was copied, as it was: a copy goes back only while it is not the
    // one place left that holds it.
    if (change.kind == ChangeKind::copied && lstat(change.from.c_str(), &change.old) != 0)
        change.old = {};
    clock_gettime(CLOCK_REALTIME, &change.done_at);
    note_change(editor, std::move(change));
}

} // namespace

void note_made(Editor& editor, ChangeKind kind, const char* from, const char* to, uint32_t set) {
    note_made_change(editor, made_change(editor, kind, from, to, set));
}

void note_moved(Editor& editor, const char* from, const char* to, uint32_t set, bool replaced) {
    Change change = made_change(editor, ChangeKind::moved, from, to, set);
    change.replaced = replaced;
    note_made_change(editor, std::move(change));
}

void note_attribute_change(Editor& editor, ChangeKind kind, const char* name,
                           const struct stat& before, uint32_t set) {
    Change change;
    change.kind = kind;
    change.set = set;
    change.to = absolute_name(editor, name);
    change.old = before;
    note_change(editor, std::move(change));
}

Outcome undo_command(Editor& editor) {
    ChangeLog& log = editor.changes;
    std::size_t step = changes_in_last_step(log);
    if (step == 0) {
        show_message("nothing to undo");
        return Outcome::cursor_away;
    }
    int done = 0;
    std::string why, note;
    Change last;
    for (std::size_t i = 0; i < step; ++i) {
        UndoEnd end = undo_change(editor, log.changes.back());
        if (!end.done && !end.dropped) {
            why = end.why;
            break;
        }
        if (!end.dropped)
            ++done;
        if (!end.note.empty() && note.empty())
            note = end.note;
        else if (why.empty())
            why = end.why;
        last = std::move(log.changes.back());
        log.changes.pop_back();
    }
    std::string message;
    if (done > 0)
        message = "Undone: " + described_set(editor, last, done);
    if (!note.empty())
        message += ", " + note;
    if (!why.empty())
        message += (message.empty() ? "" : "; ") + std::string("can't undo: ") + why;
    if (done > 0)
        redisplay_fresh(editor);
    show_message(message.c_str());
    return Outcome::cursor_away;
}
