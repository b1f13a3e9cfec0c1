#include "commands/delete_rename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands/deletion.h"
#include "commands/failure_report.h"
#include "commands/file_operations.h"
#include "commands/listing_update.h"
#include "commands/name_command.h"
#include "commands/navigation.h"
#include "commands/paths.h"
#include "commands/set_transfer.h"
#include "commands/tagged_set.h"
#include "commands/tags.h"
#include "commands/tree_commands.h"
#include "commands/undo.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/paint.h"

namespace {

const char deletion_failed[] = "`deletion' failed";

void report_deletion_failure(int error, const char* name) {
    if (error == ENOENT) {
        std::string why = std::string("`") + name + "' is no longer there";
        report_failure(deletion_failed, why.c_str());
    } else {
        report_failure(deletion_failed, error, name);
    }
}

// The file the line lists, as it is now (a symbolic link itself,
// whatever it points to): 0, ESTALE when another file has taken its name,
// or why it cannot be looked at (ENOENT: gone). A file the listing could
// not look at is taken as it is now.
int listed_file_now(const LineNode& line, const char* name, struct stat& now) {
    if (lstat(name, &now) != 0)
        return errno;
    FileIdentity listed = line_identity(line);
    if (listed.known && (listed.device != now.st_dev || listed.inode != now.st_ino))
        return ESTALE;
    return 0;
}

Outcome remove_entry_line(Editor& editor) {
    drop_current_line(editor, top_view(editor).cursor_row);
    return Outcome::done;
}

// Removes the entry the user agreed to remove, not one that took its name
// meanwhile.
Outcome remove_entry(Editor& editor, const char* name, const struct stat& agreed, DeleteWay way) {
    ForGoodAnswer answer;
    if (int failed = delete_agreed(editor, name, agreed, way, answer)) {
        if (failed != ECANCELED)
            report_deletion_failure(failed, name);
        return Outcome::cursor_away;
    }
    return remove_entry_line(editor);
}

// The entry a new name stands for: "sub/" is the directory sub, where sub is.
std::string entry_named(const char* path) {
    std::string entry(path);
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    return entry;
}

// Whether entry is the old name itself, maybe by another path to the
// directory shown.
bool is_the_old_entry(const DirView& view, const char* old_name, const std::string& entry) {
    return in_view_directory(view, entry.c_str()) &&
           std::strcmp(base_name(entry.c_str()), old_name) == 0;
}

// Where the file goes: the new name, or into the directory it names.
std::string rename_target(const char* old_name, const char* typed) {
    std::string entry = entry_named(typed);
    if (is_directory(entry.c_str()) && !same_file(old_name, entry.c_str()))
        return entry + "/" + old_name;
    return typed;
}

Outcome report_same_file(const char* old_name, const char* new_name) {
    std::string message =
        std::string("`") + old_name + "' and `" + new_name + "' are the same file";
    show_message(message.c_str());
    return Outcome::cursor_away;
}

// Whether a move may put old_name in place of what new_name is: as
// rename(2) has it, a directory replaces only an empty directory and only
// a directory replaces one. 0, or why not.
int replaceable_by(const struct stat& moving, const char* new_name, const struct stat& there) {
    if (S_ISDIR(there.st_mode) && !S_ISDIR(moving.st_mode))
        return EISDIR;
    if (!S_ISDIR(there.st_mode) && S_ISDIR(moving.st_mode))
        return ENOTDIR;
    if (S_ISDIR(there.st_mode) && holds_entries(new_name))
        return ENOTEMPTY;
    return 0;
}

// Onto another file system: copied whole beside the new name, then the old
// one removed. What has the new name is asked about first, as the copy may
// take long; the yes is for that file alone.
int move_across_asking(const DirView& view, const char* old_name, const char* new_name,
                       bool& replaced, bool& declined, std::string& why) {
    struct stat moving, agreed;
    if (lstat(old_name, &moving) != 0)
        return errno;
    const bool taken = lstat(new_name, &agreed) == 0;
    if (taken) {
        if (int refused = replaceable_by(moving, new_name, agreed))
            return refused;
        if (!confirm(view, "overwrite `%'? (y|n) ", new_name)) {
            declined = true;
            return 0;
        }
        replaced = true;
    }
    TreeResult result = move_across_to(old_name, new_name, taken ? &agreed : nullptr);
    if (result.error == ECANCELED)
        why = "`rename' stopped: `" + std::string(old_name) + "' left as it was";
    else if (result.error)
        why = result.why;
    else
        why = result.note; // what stayed of the old name, after a success
    return result.error;
}

// Renames, replacing what has the new name only after the user said so.
// 0, or the error that stopped it; replaced tells whether an entry went.
int rename_asking(const DirView& view, const char* old_name, const char* new_name, bool& replaced,
                  bool& declined, std::string& why) {
    replaced = declined = false;
    int failed = rename_without_replacing(old_name, new_name);
    if (failed == EXDEV)
        return move_across_asking(view, old_name, new_name, replaced, declined, why);
    // The question is about the file there now, and the yes for it alone.
    struct stat agreed;
    if (failed != EEXIST || lstat(new_name, &agreed) != 0)
        return failed;
    if (!confirm(view, "overwrite `%'? (y|n) ", new_name)) {
        declined = true;
        return 0;
    }
    replaced = true;
    return replace_agreed(old_name, new_name, agreed);
}

Outcome rename_file(Editor& editor, const char* old_name, const char* typed) {
    DirView& view = top_view(editor);
    std::string target = rename_target(old_name, typed);
    const char* new_name = target.c_str();
    std::string entry = entry_named(new_name);
    bool replaced = false, declined = false;
    std::string why; // in words, for a failure the error number alone does not say
    int failed;
    const bool unmoved = is_the_old_entry(view, old_name, entry);
    if (unmoved) {
        failed = rename(old_name, new_name) == 0 ? 0 : errno; // nothing to move
    } else if (same_file(old_name, entry.c_str())) {
        // rename(2) would leave both names and say it succeeded.
        return report_same_file(old_name, new_name);
    } else {
        failed = rename_asking(view, old_name, new_name, replaced, declined, why);
        if (replaced && !failed && same_file(old_name, entry.c_str()))
            return report_same_file(old_name, new_name); // became one meanwhile
    }
    if (declined || failed) {
        if (failed == ECANCELED)
            show_message(why.c_str());
        else if (failed && !why.empty())
            report_failure("`rename' failed", why.c_str());
        else if (failed)
            report_failure("`rename' failed", failed, new_name);
        return Outcome::cursor_away;
    }
    if (!unmoved)
        note_moved(editor, old_name, new_name, 0, replaced);
    const std::string success =
        why.empty() ? std::string("`rename' was successful") : "`rename' was successful, " + why;
    if (!in_view_directory(view, entry.c_str())) {
        // After the rows have moved: scrolling the screen would take the message away.
        if (exists(old_name))
            relist_current_file(editor, old_name); // not all of it could go
        else
            drop_current_line(editor, view.cursor_row);
        show_message(success.c_str());
        return Outcome::cursor_away;
    }
    if (replaced) {
        // Found again by the name its line shows: the one the directory lists.
        return reread_with_current(editor, base_name(entry.c_str()), success.c_str());
    }
    // Listed by the name the directory has for it, not by the path typed.
    show_message(success.c_str());
    relist_current_file(editor, base_name(entry.c_str()), old_name);
    return Outcome::done;
}

// A directory that holds files: counted first, so that the question says
// how much goes; then into the trash whole, or removed depth first. What a
// failure or a Ctrl-C left is listed again on the directory's line.
Outcome delete_directory(Editor& editor, const char* name, const struct stat& agreed,
                         DeleteWay way) {
    DirView& view = top_view(editor);
    long long count = 0;
    if (int failed = count_for_deletion(name, count)) {
        if (failed == ECANCELED)
            show_message("Aborted");
        else if (failed == EXDEV)
            report_failure(deletion_failed,
                           ("`" + std::string(name) + "' is a mount point").c_str());
        else
            report_deletion_failure(failed, name);
        return Outcome::cursor_away;
    }
    std::string question = "Delete `%' and the " + with_thousands(count) +
                           (count == 1 ? " file in it" : " files in it") +
                           (way == DeleteWay::for_good ? " for good? (y|n) " : "? (y|n) ");
    if (!confirm(view, question.c_str(), name))
        return Outcome::cursor_away;
    ForGoodAnswer answer;
    TreeResult result;
    int failed = delete_agreed(editor, name, agreed, way, answer, 0, &result);
    if (failed == 0 && result.note.empty())
        return remove_entry_line(editor);
    if (failed == ECANCELED && result.error != ECANCELED)
        return Outcome::cursor_away; // not for good, after all
    relist_current_file(editor, name);
    if (failed == ECANCELED)
        show_message(
            ("`deletion' stopped: " + with_thousands(result.files) + " deleted, the rest left")
                .c_str());
    else if (failed != 0 && !result.why.empty())
        report_failure(deletion_failed, result.why.c_str());
    else if (failed != 0)
        report_deletion_failure(failed, name);
    else
        show_message(result.note.c_str()); // a mount point below, and what holds it
    return Outcome::cursor_away;
}

// Each tagged file after one question; a file whose line no longer lists
// it is left, as one file would be.
Outcome delete_tagged(Editor& editor, std::vector<LineNode*> tagged, DeleteWay way) {
    DirView& view = top_view(editor);
    // The files in tagged directories are counted first: the question says
    // how much goes with them.
    long long inside = 0;
    for (const LineNode* line : tagged) {
        String name = line_file_name(*line);
        struct stat status;
        long long count = 0;
        if (lstat(name.chars(), &status) == 0 && S_ISDIR(status.st_mode) &&
            holds_entries(name.chars())) {
            // A directory that cannot be counted fails for itself, below.
            if (count_for_deletion(name.chars(), count) == ECANCELED) {
                show_message("Aborted");
                return Outcome::cursor_away;
            }
            inside += count;
        }
    }
    std::string after = inside == 0 ? std::string()
                                    : " and the " + with_thousands(inside) +
                                          (inside == 1 ? " file in them" : " files in them");
    after += way == DeleteWay::for_good ? " for good? (y|n) " : "? (y|n) ";
    std::string question =
        count_question("Delete ", static_cast<int>(tagged.size()), after.c_str());
    if (!confirm(view, question.c_str()))
        return Outcome::cursor_away;
    ForGoodAnswer answer{true};
    const uint32_t set = new_change_set(editor.changes);
    SetTally tally;
    tally.total = static_cast<int>(tagged.size());
    SetProgress progress{"Deleting"};
    std::vector<LineNode*> gone;
    for (std::size_t i = 0; i < tagged.size() && !tally.stopped; ++i) {
        LineNode* line = tagged[i];
        String name = line_file_name(*line);
        show_progress(progress, tally, static_cast<int>(i), name.chars());
        struct stat agreed;
        int failed = listed_file_now(*line, name.chars(), agreed);
        TreeResult tree;
        if (failed == 0)
            failed = delete_agreed(editor, name.chars(), agreed, way, answer, set, &tree);
        if (tree.error == ECANCELED) {
            tally.stopped = true;
            relist_line_unpainted(view, name.chars());
            break;
        }
        if (failed == 0 && !tree.note.empty()) {
            note_failure(tally, name.chars(), tree.note.c_str());
            relist_line_unpainted(view, name.chars());
            stop_asked(tally);
            continue;
        }
        if (failed == ECANCELED) {
            note_failure(tally, name.chars(), "not deleted for good");
        } else if (failed != 0 && !tree.why.empty()) {
            note_failure(tally, name.chars(), tree.why.c_str());
            relist_line_unpainted(view, name.chars());
        } else if (failed != 0) {
            note_failure(tally, failed, name.chars());
        } else {
            ++tally.done;
            gone.push_back(line);
        }
        stop_asked(tally);
    }
    drop_lines_and_repaint(editor, gone);
    report_tally(tally, "deleted");
    return Outcome::cursor_away;
}

Outcome delete_with(Editor& editor, DeleteWay way) {
    DirView& view = top_view(editor);
    if (std::vector<LineNode*> tagged = tagged_lines(view); !tagged.empty())
        return delete_tagged(editor, std::move(tagged), way);
    String name(current_file_name(view));
    if (refused_dot_line(name.chars(), "`deletion' of `.' and `..' is not allowed"))
        return Outcome::cursor_away;
    // Not asked about a file that is not the one listed.
    struct stat agreed;
    if (int changed = listed_file_now(*view.current, name.chars(), agreed)) {
        report_deletion_failure(changed, name.chars());
        return Outcome::cursor_away;
    }
    if (S_ISDIR(agreed.st_mode) && holds_entries(name.chars()))
        return delete_directory(editor, name.chars(), agreed, way);
    const char* question =
        way == DeleteWay::for_good ? "delete `%' for good? (y|n) " : "delete `%'? (y|n) ";
    if (confirm(view, question, name.chars()))
        return remove_entry(editor, name.chars(), agreed, way);
    return Outcome::cursor_away;
}

} // namespace

Outcome delete_command(Editor& editor) {
    return delete_with(editor, DeleteWay::to_trash);
}

Outcome delete_for_good_command(Editor& editor) {
    return delete_with(editor, DeleteWay::for_good);
}

Outcome rename_command(Editor& editor) {
    if (tagged_count(top_view(editor)) > 0)
        return transfer_tagged(editor, Transfer::move);
    return run_name_command(
        editor,
        {"Rename to: ", true, "`renaming' of `.' and `..' is not allowed", rename_file, true});
}
