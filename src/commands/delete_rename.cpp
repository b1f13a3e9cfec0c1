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

// Removes the entry the user agreed to remove, not one that took its name
// meanwhile.
Outcome remove_entry(Editor& editor, const char* name, const struct stat& agreed, DeleteWay way) {
    ForGoodAnswer answer;
    if (int failed = delete_agreed(editor, name, agreed, way, answer)) {
        if (failed != ECANCELED)
            report_deletion_failure(failed, name);
        return Outcome::cursor_away;
    }
    drop_current_line(editor, top_view(editor).cursor_row);
    return Outcome::done;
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

// Renames, replacing what has the new name only after the user said so.
// 0, or the error that stopped it; replaced tells whether an entry went.
int rename_asking(const DirView& view, const char* old_name, const char* new_name, bool& replaced,
                  bool& declined) {
    replaced = declined = false;
    int failed = rename_without_replacing(old_name, new_name);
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
    int failed;
    const bool unmoved = is_the_old_entry(view, old_name, entry);
    if (unmoved) {
        failed = rename(old_name, new_name) == 0 ? 0 : errno; // nothing to move
    } else if (same_file(old_name, entry.c_str())) {
        // rename(2) would leave both names and say it succeeded.
        return report_same_file(old_name, new_name);
    } else {
        failed = rename_asking(view, old_name, new_name, replaced, declined);
        if (replaced && !failed && same_file(old_name, entry.c_str()))
            return report_same_file(old_name, new_name); // became one meanwhile
    }
    if (declined || failed) {
        if (failed)
            report_failure("`rename' failed", failed, new_name);
        return Outcome::cursor_away;
    }
    if (!unmoved)
        note_moved(editor, old_name, new_name);
    if (!in_view_directory(view, entry.c_str())) {
        // After the rows have moved: scrolling the screen would take the message away.
        drop_current_line(editor, view.cursor_row);
        show_message("`rename' was successful");
        return Outcome::cursor_away;
    }
    if (replaced) {
        // Found again by the name its line shows: the one the directory lists.
        return reread_with_current(editor, base_name(entry.c_str()), "`rename' was successful");
    }
    // Listed by the name the directory has for it, not by the path typed.
    show_message("`rename' was successful");
    relist_current_file(editor, base_name(entry.c_str()), old_name);
    return Outcome::done;
}

// Each tagged file after one question; a file whose line no longer lists
// it is left, as one file would be.
Outcome delete_tagged(Editor& editor, std::vector<LineNode*> tagged, DeleteWay way) {
    DirView& view = top_view(editor);
    std::string question =
        count_question("Delete ", static_cast<int>(tagged.size()),
                       way == DeleteWay::for_good ? " for good? (y|n) " : "? (y|n) ");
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
        if (failed == 0)
            failed = delete_agreed(editor, name.chars(), agreed, way, answer, set);
        if (failed == ECANCELED) {
            note_failure(tally, name.chars(), "not deleted for good");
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
