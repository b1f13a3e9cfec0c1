// What the commands that act on every tagged file share: the count in their
// questions, the tally of what they did and its report, and the listing put
// right afterwards.
#pragma once

#include <string>
#include <vector>

#include "core/dir_view.h"
#include "core/editor.h"

// "Delete 12 tagged files? (y|n) ": before, the count, "tagged file(s)", after.
std::string count_question(const char* before, int count, const char* after);

// How a command on the tagged set went.
struct SetTally {
    int total = 0;
    int done = 0;
    int failed = 0;
    std::string first_failure; // "`a': Permission denied"
    bool stopped = false;      // by Ctrl-C, or a `q' to a question
};

// Before each file: on a set of more than a few, "Copying 5 of 12 ...
// `name'" on the message row, at most every 100 ms.
struct SetProgress {
    const char* verb; // "Copying"
    long long shown_at_ms = -1;
};
void show_progress(SetProgress& progress, const SetTally& tally, int index, const char* name);
// After each file: whether the user typed Ctrl-C meanwhile, which stops the
// command (tally.stopped) before the next file.
bool stop_asked(SetTally& tally);
// A file the command could not act on: ESTALE says another took its name
// meanwhile, ENOENT that it is gone.
void note_failure(SetTally& tally, int error, const char* name);
// The same with the reason in words (an outside program's).
void note_failure(SetTally& tally, const char* name, const char* why);
// On the message row: "3 of 12 failed: `a': Permission denied", or
// "12 files <done_text>" when none failed; after a stop, how many were done
// first ("stopped: 5 of 12 files copied").
void report_tally(const SetTally& tally, const char* done_text);

// What the user said so far in one command to "overwrite `x'? (y|n|a|q)":
// `a' (every later file too) or `q' (stop).
struct OverwriteAsking {
    bool all = false;
    bool stopped = false;
};
// Whether the file at target may be replaced: asked, unless the user said
// `a' before in this command; `q' or an interrupt key stops.
bool may_replace(const char* target, OverwriteAsking& asking);

// The lines leave the top view, whose rows, title and message row are then
// painted afresh, the current line (or the one after it when it went) kept
// on its row where it can.
void drop_lines_and_repaint(Editor& editor, const std::vector<LineNode*>& gone = {});

// The names of the tagged files, in listing order: what a command on the set
// goes by, as lines listed again meanwhile are other records.
std::vector<String> tagged_names(const DirView& view);
// The line of the file name, null when there is none.
LineNode* line_named(const DirView& view, const char* name);
// The file's line, when there is one, is untagged.
void untag_line(DirView& view, const char* name);
