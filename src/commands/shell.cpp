#include "commands/shell.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/navigation.h"
#include "listing/line_fields.h"
#include "listing/shell_quote.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/prompt.h"
#include "screen/terminal.h"

namespace {

String last_typed_command;
String last_run_command;
String shell_program;

void next_row() {
    send_cap(cr);
    send_cap(do_);
    std::fflush(stdout);
}

// The command line is written where its output follows, on the screen the
// command gets.
void run_and_wait(const String& command) {
    lend_terminal();
    show_message(command.chars());
    next_row();
    run_command(command.chars(), Pause::always);
    redisplay_fresh();
}

void interactive_shell() {
    if (shell_program.length() == 0) {
        shell_program = String(program_named_by("SHELL", "/bin/sh"));
    }
    last_typed_command = shell_program;
    last_run_command = shell_program;
    const char* slash = std::strrchr(shell_program.chars(), '/');
    String program_name(slash ? slash + 1 : shell_program.chars());
    char* argv[] = {const_cast<char*>(program_name.chars()), nullptr};
    lend_terminal();
    show_message("Starting interactive shell ...");
    next_row();
    ChildEnd end = run_with_terminal(shell_program.chars(), argv);
    redisplay_fresh();
    // The view on top may be a fresh listing now.
    if (show_start_failure(shell_program.chars(), end))
        finish_command(*dir_stack->top);
}

} // namespace

String expand_percent(const String& command, const char* name) {
    if (std::strchr(command.chars(), '%') == nullptr)
        return command;
    String quoted = shell_quote(name);
    std::string expanded;
    for (const char* c = command.chars(); *c != '\0'; ++c) {
        if (*c == '%') {
            expanded += quoted.chars();
        } else if (*c == '\\' && c[1] != '\0') {
            // "\%" is a '%' of the command itself; any other backslash pair
            // is the shell's, and is kept whole so that "\\%" stays a
            // backslash before the name.
            if (c[1] != '%')
                expanded += *c;
            expanded += *++c;
        } else {
            expanded += *c;
        }
    }
    return String(expanded.c_str());
}

void shell_command(DirView& view) {
    String name(current_file_name(view));
    const char* answer = prompt_for("!", false);
    if (answer != nullptr) {
        if (answer[0] == '\0') {
            interactive_shell();
            return;
        }
        if (answer[0] == '[') {
            if (last_typed_command.length() > 0) {
                last_run_command = expand_percent(last_typed_command, name.chars());
                run_and_wait(last_run_command);
                return;
            }
            show_message("No Previous Shell Command");
        } else if (answer[0] == '!') {
            if (last_run_command.length() > 0) {
                run_and_wait(last_run_command);
                return;
            }
            show_message("No Previous Shell Command");
        } else {
            last_typed_command = String(answer);
            last_run_command = expand_percent(last_typed_command, name.chars());
            run_and_wait(last_run_command);
            return;
        }
    }
    finish_command(view);
}
