/*
 * Supplies the steps shared by commands that act on every tagged file: wording the question,
 * showing progress, counting failures, asking before a replacement, and the final repaint and
 * report. The caller owns the tally, the progress and the overwrite answers, and passes the same
 * ones in for each file. Nothing here ends the caller's loop: a stop is only a flag, in the tally
 * or in the overwrite answers, which the caller has to test. The repaint belongs before the
 * report, so that the report is what stays on the message row.
 */
#include "commands/tagged_set.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "commands/tags.h"
#include "listing/line_fields.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/paint.h"
#include "screen/terminal.h"

// "Copy ", 1 and " into: " give "Copy 1 tagged file into: "; any other count, 0 included, takes
// the plural.
std::string count_question(const char* before, int count, const char* after) {
    return std::string(before) + std::to_string(count) +
           (count == 1 ? " tagged file" : " tagged files") + after;
}

// Each failure is counted, but only the first is put in words, since the report has room for one
// reason.
void note_failure(SetTally& tally, int error, const char* name) {
    ++tally.failed;
    if (tally.failed > 1)
        return;
    std::string quoted = std::string("`") + name + "'";
    if (error == ESTALE)
        tally.first_failure = quoted + " changed meanwhile";
    else if (error == ENOENT)
        tally.first_failure = quoted + " is no longer there";
    else
        tally.first_failure = quoted + ": " + std::strerror(error);
}

// Counts like the overload for error numbers; a null or empty why leaves the name alone as the
// reason.
void note_failure(SetTally& tally, const char* name, const char* why) {
    ++tally.failed;
    if (tally.failed > 1)
        return;
    tally.first_failure = std::string("`") + name + "'";
    if (why != nullptr && why[0] != '\0')
        tally.first_failure += std::string(": ") + why;
}

// Names are handed back instead of lines, so the caller can look each one up again after the
// listing has changed.
std::vector<String> tagged_names(const DirView& view) {
    std::vector<String> names;
    for (const LineNode* line : tagged_lines(view))
        names.push_back(line_file_name(*line));
    return names;
}

// Scans the whole view and gives null for a name that is not listed, which callers must check.
LineNode* line_named(const DirView& view, const char* name) {
    for (LineNode* line : every_line(view)) {
        if (line_is_named(*line, name))
            return line;
    }
    return nullptr;
}

void untag_line(DirView& view, const char* name) {
    if (LineNode* line = line_named(view, name))
        set_tagged(view, *line, false);
}

void show_progress(SetProgress& progress, const SetTally& tally, int index, const char* name) {
    constexpr int few = 3;
    constexpr long long every_ms = 100;
    if (tally.total <= few)
        return;
    // The steady clock keeps the interval right even when the system time is set meanwhile.
    long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // A negative shown_at_ms lets the text through at once. After one shown at 5000, a call at
    // 5099 is passed over and one at 5100 is shown.
    if (progress.shown_at_ms >= 0 && now - progress.shown_at_ms < every_ms)
        return;
    progress.shown_at_ms = now;
    std::string text = std::string(progress.verb) + " " + std::to_string(index + 1) + " of " +
                       std::to_string(tally.total) + " ... `%'";
    show_message(text.c_str(), name);
}

// The flag is only ever raised here, so a stop noted earlier still gives true.
bool stop_asked(SetTally& tally) {
    if (interrupt_typed())
        tally.stopped = true;
    return tally.stopped;
}

void report_tally(const SetTally& tally, const char* done_text) {
    const std::string failures = std::to_string(tally.failed) + " of " +
                                 std::to_string(tally.total) + " failed: " + tally.first_failure;
    std::string message;
    if (tally.stopped) {
        // A stopped run with a failure reads like "stopped: 3 of 12 files copied; 1 of 12 failed:
        // ...".
        message = "stopped: " + std::to_string(tally.done) + " of " + std::to_string(tally.total) +
                  " files " + done_text;
        if (tally.failed > 0)
            message += "; " + failures;
    } else if (tally.failed > 0) {
        message = failures;
    } else {
        message = std::to_string(tally.done) + (tally.done == 1 ? " file " : " files ") + done_text;
    }
    show_message(message.c_str());
}

namespace {

// The answer to "overwrite `x'? (y|n|a|q)".
enum class Overwrite { yes, no, all, stop };

Overwrite ask_overwrite(const char* target) {
    int key = ask_for_key("overwrite `%'? (y|n|a|q) ", target, Covers::message_row);
    cursor_to_last_row();
    clear_to_eol();
    forget_message();
    switch (key) {
    case 'y':
    case 'Y':
        return Overwrite::yes;
    case 'a':
    case 'A':
        return Overwrite::all;
    case 'q':
    case 'Q':
        return Overwrite::stop;
    default:
        // Any key not listed counts as no, so a slip of the finger never replaces a file.
        return is_interrupt_key(key) ? Overwrite::stop : Overwrite::no;
    }
}

} // namespace

// "All" is remembered in asking and answers later calls without a question. False means either
// skip this file or stop altogether; asking.stopped tells which.
bool may_replace(const char* target, OverwriteAsking& asking) {
    if (asking.all)
        return true;
    switch (ask_overwrite(target)) {
    case Overwrite::yes:
        return true;
    case Overwrite::all:
        asking.all = true;
        return true;
    case Overwrite::stop:
        asking.stopped = true;
        return false;
    case Overwrite::no:
        break;
    }
    return false;
}

namespace {

// The row of the current line among those from the top one, or -1 when it
// is not within the listing rows.
int row_of_current(const ScreenLayout& screen, const DirView& view) {
    int row = 0;
    for (const LineNode* line = view.first_on_screen; line != nullptr && row < screen.listing_rows;
         line = line->next, ++row) {
        if (line == view.current)
            return row;
    }
    return -1;
}

} // namespace

// The lines must belong to the top view. The cursor's row is counted afresh after the removal:
// with two lines gone above it on the screen, row 5 becomes row 3.
void drop_lines_and_repaint(Editor& editor, const std::vector<LineNode*>& gone) {
    DirView& view = top_view(editor);
    for (LineNode* line : gone)
        remove_line(view, line);
    int row = row_of_current(editor.screen, view);
    // When the current line is no longer within the listing rows, the view is scrolled to put it
    // at the top.
    if (row < 0) {
        view.first_on_screen = view.current;
        row = 0;
    }
    view.cursor_row = static_cast<int16_t>(row);
    show_view_title(view);
    redisplay(view);
}
