#include "commands/group_mode_print.h"

#include <cstdio>
#include <string>

#include "commands/listing_update.h"
#include "listing/line_fields.h"
#include "listing/shell_quote.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/prompt.h"

namespace {

struct Change {
    const char* prompt;
    const char* empty_answer;
    const char* program;
    const char* failure;
};

const Change group_change = {"Change to group: ", "not a valid group", "chgrp", "`chgrp' failed"};
const Change mode_change = {"Change to mode: ", "not a valid file mode", "chmod", "`chmod' failed"};

Outcome change_file(Editor& editor, const Change& how, const char* name, const char* value) {
    char options_end[] = "--";
    char* argv[] = {const_cast<char*>(how.program), options_end, const_cast<char*>(value),
                    const_cast<char*>(name), nullptr};
    // The message row says what went wrong, in the program's own words.
    if (!run_program(how.program, argv, true)) {
        report_failure(how.failure, program_complaint());
        return Outcome::cursor_away;
    }
    // The new group or mode shows in the line itself.
    relist_current_file(editor, name);
    return Outcome::done;
}

Outcome change_command(Editor& editor, const Change& how) {
    const DirView& view = top_view(editor);
    String name(current_file_name(view));
    const char* answer = prompt_for(how.prompt, view, false);
    if (answer != nullptr && answer[0] != '\0')
        return change_file(editor, how, name.chars(), String(answer).chars());
    if (answer != nullptr)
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

Outcome print_command(Editor& editor) {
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
