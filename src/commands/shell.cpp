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

// The last command line as typed, for "[", and as it ran, for "!".
String last_typed_command;
ShellLine last_run;
String shell_program;

// The variable that holds the name while a command line runs.
const char name_variable[] = "folva_file";

void next_row() {
    send_cap(cr);
    send_cap(do_);
    std::fflush(stdout);
}

// The command line is written where its output follows, on the screen the
// command gets.
void run_and_wait(const ShellLine& line) {
    lend_terminal();
    show_message(line.shown.chars());
    next_row();
    run_command(line.script.chars(), Pause::always);
    redisplay_fresh();
}

void interactive_shell() {
    if (shell_program.length() == 0) {
        shell_program = String(program_named_by("SHELL", "/bin/sh"));
    }
    last_typed_command = shell_program;
    last_run = ShellLine{shell_program, shell_program};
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

// The variable's expansion as one word at a place quoted so: a quote closed
// around it, or inside double quotes already.
std::string expansion_for(Quoting quoting) {
    const std::string expansion = std::string("${") + name_variable + "}";
    switch (quoting) {
    case Quoting::single:
        return "'\"" + expansion + "\"'";
    case Quoting::double_quotes:
        return expansion;
    default:
        return "\"" + expansion + "\"";
    }
}

} // namespace

ShellLine expand_percent(const String& command, const char* name) {
    if (std::strchr(command.chars(), '%') == nullptr)
        return ShellLine{command, command};
    PercentSplit split = split_at_percent(command.chars());
    const bool option_like = name[0] == '-';
    const std::string operand = option_like ? std::string("./") + name : name;
    std::string shown = split.texts[0];
    std::string script;
    if (!split.places.empty())
        script = std::string(name_variable) + "=" + shell_quote(name).chars() + "; ";
    script += split.texts[0];
    for (std::size_t i = 0; i < split.places.size(); ++i) {
        const PercentPlace& place = split.places[i];
        const bool dot_slash = option_like && place.starts_word;
        shown += quoted_for(dot_slash ? operand.c_str() : name, place.quoting);
        script += (dot_slash ? "./" : "") + expansion_for(place.quoting);
        shown += split.texts[i + 1];
        script += split.texts[i + 1];
    }
    ShellLine line{String(shown.c_str()), String(script.c_str())};
    line.unclear = split.unclear;
    return line;
}

void shell_command(DirView& view) {
    String name(current_file_name(view));
    const char* answer = prompt_for("!", false);
    if (answer == nullptr) {
        finish_command(view);
        return;
    }
    if (answer[0] == '\0') {
        interactive_shell();
        return;
    }
    // Only "!" or "[" alone repeats: "![ -f % ]" or "! test" is a command
    // line of its own.
    const bool again = std::strcmp(answer, "!") == 0;
    const bool again_here = std::strcmp(answer, "[") == 0;
    if ((again || again_here) && last_typed_command.length() == 0) {
        show_message("No Previous Shell Command");
        finish_command(view);
        return;
    }
    if (again) {
        run_and_wait(last_run);
        return;
    }
    String typed = again_here ? last_typed_command : String(answer);
    ShellLine line = expand_percent(typed, name.chars());
    if (line.unclear) {
        show_message("not run: can't tell how the shell reads that % (\\% is a %)");
        finish_command(view);
        return;
    }
    last_typed_command = typed;
    last_run = line;
    run_and_wait(line);
}
