#include "commands/copy_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/failure_report.h"
#include "commands/file_operations.h"
#include "commands/listing_update.h"
#include "commands/name_command.h"
#include "commands/paths.h"
#include "commands/set_transfer.h"
#include "commands/tags.h"
#include "commands/tree_commands.h"
#include "commands/undo.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shown_line.h"
#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

const char copy_failed[] = "`copy' failed";
const char copied[] = "`copy' was successful";
const char copy_stopped[] = "`copy' stopped: nothing copied";

// What the message row says when a copy step onto target failed.
void report_copy_error(int error, const char* target = nullptr) {
    if (error == ECANCELED)
        show_message(copy_stopped);
    else if (error == ENOTSUP)
        report_failure(copy_failed, "not a regular file");
    else if (error == EINVAL)
        report_failure(copy_failed, "the same file");
    else
        report_failure(copy_failed, error, target);
}

// A new file of the directory shown gets its line; the message comes after
// the rows have moved, as scrolling the screen would take it away.
Outcome add_new_file_line(Editor& editor, const char* target, const char* success) {
    if (insert_file_line(editor, target, top_view(editor).cursor_row)) {
        show_message(success);
        return Outcome::cursor_away;
    }
    return Outcome::done;
}

// The line of the file named base exactly; row is its row on the screen,
// or -1 when it is not shown.
LineNode* line_named(const DirView& view, const char* base, int& row) {
    row = 0;
    for (LineNode* line = view.first_on_screen; line; line = line->next, ++row) {
        if (line_is_named(*line, base))
            return line;
        if (line == view.last_on_screen)
            break;
    }
    row = -1;
    // A hidden line too: the file is listed once, shown or not.
    for (LineNode* line : every_line(view)) {
        if (line_is_named(*line, base))
            return line;
    }
    return nullptr;
}

// An overwritten file of the directory shown, a new file in the old one's
// place: its line lists it again, wherever it is, and is rewritten where it
// shows on the screen.
void refresh_overwritten_line(DirView& view, const char* target) {
    const char* base = base_name(target);
    int row;
    LineNode* line = line_named(view, base, row);
    if (line == nullptr)
        return;
    FileIdentity listed;
    char* text = list_one_file(base, view, &listed);
    if (text == nullptr) {
        if (row >= 0)
            report_unlisted(base);
        return;
    }
    String fresh = String::adopt(text);
    if (row >= 0) {
        String old = line_text(view, *line);
        update_line(old.chars(), old.length(), fresh.chars(), fresh.length(), row);
    }
    line = set_line_text(view, line, fresh, listed);
    if (line == view.current)
        view.cursor_col = static_cast<int16_t>(name_screen_column(view));
}

// Where the copy goes: the target as typed, or the source's name in the
// directory typed, with the question asked before replacing a file there.
struct CopyTarget {
    std::string path;
    const char* question;
    bool listed; // a name of the directory shown, whose line is kept in step
};

CopyTarget copy_target(const DirView& view, const char* source, const char* target) {
    if (!is_directory(target))
        return {target, "overwrite '%'? (y|n) ", in_view_directory(view, target)};
    std::string full(target);
    if (full.empty() || full.back() != '/')
        full += "/";
    // The listing is left as it is: the directory shown is not looked into.
    return {full + source, "overwrite `%'? (y|n) ", false};
}

// The file that is there is replaced only after a yes, and only when it is
// a regular file: a FIFO would hang the copy and a device take the data.
// True when the file was replaced.
bool copy_over_existing(DirView& view, const char* source, const CopyTarget& target) {
    const char* path = target.path.c_str();
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
        show_message("`%' isn't a regular file", path);
        return false;
    }
    if (!confirm(view, target.question, path))
        return false;
    // The file asked about, and no other, is the one written.
    int failed = copy_one_file(source, path, true, &status);
    if (failed)
        report_copy_error(failed, path);
    else
        show_message(copied);
    // Also after a failure: the line shows what is there now.
    if (target.listed)
        refresh_overwritten_line(view, path);
    return failed == 0;
}

// A directory is copied whole. What is there already is replaced only when
// it is an empty directory and the user agreed; a tree there is not merged
// into nor thrown away.
Outcome copy_directory(Editor& editor, const char* source, const CopyTarget& target) {
    DirView& view = top_view(editor);
    const char* path = target.path.c_str();
    struct stat there;
    const struct stat* agreed = nullptr;
    if (lstat(path, &there) == 0) {
        if (!S_ISDIR(there.st_mode)) {
            show_message("`%' isn't a directory", path);
            return Outcome::cursor_away;
        }
        if (holds_entries(path)) {
            show_message("`%' isn't an empty directory", path);
            return Outcome::cursor_away;
        }
        if (!confirm(view, target.question, path))
            return Outcome::cursor_away;
        agreed = &there;
    }
    TreeResult result = copy_tree_to(source, path, agreed);
    if (result.error == ECANCELED) {
        show_message(copy_stopped);
        return Outcome::cursor_away;
    }
    if (result.error) {
        report_failure(copy_failed, result.why.c_str());
        return Outcome::cursor_away;
    }
    // An empty directory the user agreed to replace is gone: the copy can
    // no longer be taken back to what was there.
    note_made(editor, agreed != nullptr ? ChangeKind::copied_over : ChangeKind::copied, source,
              path);
    std::string success = result.note.empty() ? copied : std::string(copied) + "; " + result.note;
    if (!target.listed) {
        show_message(success.c_str());
        return Outcome::cursor_away;
    }
    if (agreed != nullptr) {
        refresh_overwritten_line(view, path);
        show_message(success.c_str());
        return Outcome::cursor_away;
    }
    return add_new_file_line(editor, path, success.c_str());
}

Outcome copy_file(Editor& editor, const char* source, const char* typed) {
    DirView& view = top_view(editor);
    CopyTarget target = copy_target(view, source, typed);
    const char* path = target.path.c_str();
    struct stat from, to;
    if (stat(source, &from) == 0 && stat(path, &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        std::string message = std::string("`") + source + "' and `" + path + "' are the same file";
        show_message(message.c_str());
    } else if (is_directory(source)) {
        return copy_directory(editor, source, target);
    } else if (int failed = copy_one_file(source, path); failed == EEXIST) {
        // Made by no one but this copy, or refused: whatever is there stays
        // until the user says otherwise.
        if (copy_over_existing(view, source, target))
            note_made(editor, ChangeKind::copied_over, source, path);
    } else if (failed) {
        report_copy_error(failed);
    } else {
        note_made(editor, ChangeKind::copied, source, path);
        if (target.listed)
            return add_new_file_line(editor, path, copied);
        show_message(copied);
    }
    return Outcome::cursor_away;
}

Outcome link_file(Editor& editor, const char* name, const char* target) {
    if (link(name, target) != 0) {
        report_failure("`link' failed", errno);
        return Outcome::cursor_away;
    }
    note_made(editor, ChangeKind::linked, name, target);
    // The file's link count has grown: its own line shows it.
    if (!relist_current_file(editor, name))
        return Outcome::done;
    if (in_view_directory(top_view(editor), target))
        return add_new_file_line(editor, target, "`link' was successful");
    show_message("`link' was successful");
    return Outcome::cursor_away;
}

} // namespace

Outcome copy_command(Editor& editor) {
    if (tagged_count(top_view(editor)) > 0)
        return transfer_tagged(editor, Transfer::copy);
    return run_name_command(
        editor, {"Copy to: ", true, "`copying' of `.' and `..' is not allowed", copy_file});
}

Outcome link_command(Editor& editor) {
    if (tagged_count(top_view(editor)) > 0)
        return transfer_tagged(editor, Transfer::link);
    return run_name_command(editor, {"Link to: ", true, nullptr, link_file, true});
}
