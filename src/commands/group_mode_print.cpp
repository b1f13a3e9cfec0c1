#include "commands/group_mode_print.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/failure_report.h"
#include "commands/listing_update.h"
#include "commands/navigation.h"
#include "commands/paths.h"
#include "commands/tagged_set.h"
#include "commands/tags.h"
#include "commands/undo.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/shell_quote.h"
#include "listing/shown_line.h"
#include "screen/child_process.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"

namespace {

struct Change {
    const char* prompt;
    const char* empty_answer;
    const char* program;
    const char* failure;
    const char* through_link; // '%' the link's target
};

const Change group_change = {"Change to group: ", "not a valid group", "chgrp", "`chgrp' failed",
                             "group of `%' changed (through the link)"};
const Change mode_change = {"Change to mode: ", "not a valid file mode", "chmod", "`chmod' failed",
                            "mode of `%' changed (through the link)"};

// For `u': the mode or group the file had before the program changed it.
struct Before {
    struct stat status;
    bool known;
};

Before status_before(const char* name) {
    Before before{};
    before.known = stat(name, &before.status) == 0;
    return before;
}

void note_changed(Editor& editor, const Change& how, const char* name, const Before& before,
                  uint32_t set) {
    if (before.known)
        note_attribute_change(
            editor, &how == &mode_change ? ChangeKind::mode_changed : ChangeKind::group_changed,
            name, before.status, set);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name of the line that lists path (absolute, with no link in it) in a
// listing of the working directory: its own name, "." or ".."; empty when
// there is none.
std::string line_listing(const std::string& path) {
    struct stat here, wanted, other;
    if (stat(".", &here) != 0 || stat(path.c_str(), &wanted) != 0)
        return std::string();
    if (same_file(wanted, here))
        return ".";
    if (stat("..", &other) == 0 && same_file(wanted, other))
        return "..";
    std::size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (stat(parent.c_str(), &other) == 0 && same_file(other, here))
        return path.substr(slash + 1);
    return std::string();
}

// A symbolic link that chgrp and chmod see through: the target as the link
// holds it, and the name of the line in the view that lists the file it
// leads to, if any. Both empty for anything but a link.
struct LinkTarget {
    std::string held;
    std::string line;
};

LinkTarget target_of_link(const char* name) {
    struct stat status;
    if (lstat(name, &status) != 0 || !S_ISLNK(status.st_mode))
        return {};
    // No target is longer than a path may be.
    char held[PATH_MAX];
    ssize_t length = readlink(name, held, sizeof held);
    if (length <= 0)
        return {};
    LinkTarget target{std::string(held, static_cast<std::size_t>(length)), std::string()};
    // Dangling: the program says so itself.
    if (char* resolved = realpath(name, nullptr)) {
        target.line = line_listing(resolved);
        std::free(resolved);
    }
    return target;
}

// The line of the file name among those on the screen, and its row; null
// when it is not shown.
LineNode* shown_line_of(const DirView& view, const char* name, int& row) {
    row = 0;
    for (LineNode* line = view.first_on_screen; line; line = line->next, ++row) {
        if (line_file_name(*line).chars() == std::string_view(name))
            return line;
        if (line == view.last_on_screen)
            break;
    }
    return nullptr;
}

// Lists the file name again in its line of the view, which is not the
// current one, and shows it when it is on the screen.
void relist_other_line(DirView& view, const char* name) {
    int row;
    LineNode* shown = shown_line_of(view, name, row);
    ShownLine before = shown ? shown_line(view, *shown) : ShownLine();
    LineNode* listed = relist_line_unpainted(view, name);
    if (shown == nullptr || listed == nullptr)
        return;
    update_listing_row(before, false, shown_line(view, *listed), false, row);
}

Outcome change_file(Editor& editor, const Change& how, const char* name, const char* value) {
    LinkTarget target = target_of_link(name);
    char options_end[] = "--";
    char* argv[] = {const_cast<char*>(how.program), options_end, const_cast<char*>(value),
                    const_cast<char*>(name), nullptr};
    Before before = status_before(name);
    // The message row says what went wrong, in the program's own words.
    if (!run_program(how.program, argv, true)) {
        report_failure(how.failure, program_complaint());
        return Outcome::cursor_away;
    }
    note_changed(editor, how, name, before, 0);
    // The new group or mode shows in the line itself; through a link, in
    // the target's line, and the message says that the link's own did not
    // change.
    if (!relist_current_file(editor, name) || target.held.empty())
        return Outcome::done;
    if (!target.line.empty())
        relist_other_line(top_view(editor), target.line.c_str());
    show_message(how.through_link, target.held.c_str());
    return Outcome::cursor_away;
}

// Each tagged file given the one answer; what changed is listed again and
// untagged, a link's target too.
Outcome change_tagged(Editor& editor, const Change& how, const char* value) {
    DirView& view = top_view(editor);
    std::vector<String> names = tagged_names(view);
    SetTally tally;
    tally.total = static_cast<int>(names.size());
    char options_end[] = "--";
    SetProgress progress{"Changing"};
    const uint32_t set = new_change_set(editor.changes);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const String& name = names[i];
        show_progress(progress, tally, static_cast<int>(i), name.chars());
        LinkTarget target = target_of_link(name.chars());
        char* argv[] = {const_cast<char*>(how.program), options_end, const_cast<char*>(value),
                        const_cast<char*>(name.chars()), nullptr};
        Before before = status_before(name.chars());
        if (!run_program(how.program, argv, true)) {
            // Stopped by Ctrl-C, the file keeps its tag: it is listed as it is now.
            if (program_interrupted()) {
                tally.stopped = true;
                relist_line_unpainted(view, name.chars());
                break;
            }
            note_failure(tally, name.chars(), program_complaint());
            if (stop_asked(tally))
                break;
            continue;
        }
        ++tally.done;
        note_changed(editor, how, name.chars(), before, set);
        relist_line_unpainted(view, name.chars());
        if (!target.line.empty())
            relist_line_unpainted(view, target.line.c_str());
        untag_line(view, name.chars());
        if (stop_asked(tally))
            break;
    }
    drop_lines_and_repaint(editor);
    report_tally(tally, "changed");
    return Outcome::cursor_away;
}

Outcome change_command(Editor& editor, const Change& how) {
    const DirView& view = top_view(editor);
    String name(current_file_name(view));
    std::optional<String> answer = prompt_for(how.prompt, view, false);
    if (answer && answer->length() > 0 && tagged_count(view) > 0)
        return change_tagged(editor, how, answer->chars());
    if (answer && answer->length() > 0)
        return change_file(editor, how, name.chars(), answer->chars());
    if (answer)
        show_message(how.empty_answer);
    return Outcome::cursor_away;
}

} // namespace

Outcome group_command(Editor& editor) {
    return change_command(editor, group_change);
}

Outcome mode_command(Editor& editor) {
    return change_command(editor, mode_change);
}

namespace {

// Each tagged file printed in turn; what was printed is untagged.
Outcome print_tagged(Editor& editor) {
    DirView& view = top_view(editor);
    std::vector<String> names = tagged_names(view);
    SetTally tally;
    tally.total = static_cast<int>(names.size());
    SetProgress progress{"Printing"};
    for (std::size_t i = 0; i < names.size() && !tally.stopped; ++i) {
        const char* name = names[i].chars();
        show_progress(progress, tally, static_cast<int>(i), name);
        if (!is_regular_file(name)) {
            note_failure(tally, name, "not a regular file");
            stop_asked(tally);
            continue;
        }
        const char* printer = program_named_by("FOLVAPRT", "print");
        String command = String(printer) + String(" -- ") + shell_quote(file_operand(name));
        String said;
        ChildEnd end = run_shell_line_captured(command.chars(), said);
        if (succeeded(end)) {
            ++tally.done;
            untag_line(view, name);
        } else if (ended_by_interrupt(end)) {
            tally.stopped = true;
        } else {
            const char* failure = start_failure(end);
            note_failure(tally, name, failure != nullptr ? failure : said.chars());
        }
        stop_asked(tally);
    }
    drop_lines_and_repaint(editor);
    report_tally(tally, "printed");
    return Outcome::cursor_away;
}

} // namespace

Outcome print_command(Editor& editor) {
    if (tagged_count(top_view(editor)) > 0)
        return print_tagged(editor);
    String name(current_file_name(top_view(editor)));
    if (!is_regular_file(name.chars())) {
        show_message("`%' isn't a regular file", name.chars());
        return Outcome::cursor_away;
    }
    // Read afresh each time: the value may carry options of its own.
    const char* printer = program_named_by("FOLVAPRT", "print");
    String command = String(printer) + String(" -- ") + shell_quote(file_operand(name.chars()));
    // What it writes is kept off the listing; its last line says why it failed.
    String said;
    ChildEnd end = run_shell_line_captured(command.chars(), said);
    if (succeeded(end)) {
        show_message("`%' printed successfully", name.chars());
    } else if (!show_start_failure(printer, end)) {
        std::string failure = "print of `%' failed";
        if (said.length() > 0)
            failure += std::string(": ") + said.chars();
        show_message(failure.c_str(), name.chars());
    }
    return Outcome::cursor_away;
}
