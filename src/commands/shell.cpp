#include "commands/shell.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands/navigation.h"
#include "listing/line_fields.h"
#include "listing/shell_quote.h"
#include "screen/child_process.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

String shell_program;

// The command line is written where its output follows, on the screen the
// command gets.
Outcome run_and_wait(Editor& editor, const String& command) {
    lend_terminal();
    show_message(command.chars());
    cursor_to_next_row();
    run_command(command.chars(), Pause::always);
    return redisplay_fresh(editor);
}

Outcome interactive_shell(Editor& editor) {
    if (shell_program.length() == 0) {
        shell_program = String(program_named_by("SHELL", "/bin/sh"));
    }
    editor.typed_command = shell_program;
    editor.run_command = shell_program;
    const char* slash = std::strrchr(shell_program.chars(), '/');
    String program_name(slash ? slash + 1 : shell_program.chars());
    char* argv[] = {const_cast<char*>(program_name.chars()), nullptr};
    lend_terminal();
    show_message("Starting interactive shell ...");
    cursor_to_next_row();
    ChildEnd end = run_with_terminal(shell_program.chars(), argv);
    Outcome shown = redisplay_fresh(editor);
    return show_start_failure(shell_program.chars(), end) ? Outcome::cursor_away : shown;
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

Outcome shell_command(Editor& editor) {
    DirView& view = top_view(editor);
    String name(current_file_name(view));
    std::optional<String> typed = prompt_for("!", view, false);
    if (!typed)
        return Outcome::cursor_away;
    const char* answer = typed->chars();
    if (answer[0] == '\0')
        return interactive_shell(editor);
    if (answer[0] == '[') {
        if (editor.typed_command.length() > 0) {
            editor.run_command = expand_percent(editor.typed_command, name.chars());
            return run_and_wait(editor, editor.run_command);
        }
    } else if (answer[0] == '!') {
        if (editor.run_command.length() > 0)
            return run_and_wait(editor, editor.run_command);
    } else {
        editor.typed_command = *typed;
        editor.run_command = expand_percent(editor.typed_command, name.chars());
        return run_and_wait(editor, editor.run_command);
    }
    show_message("No Previous Shell Command");
    return Outcome::cursor_away;
}
