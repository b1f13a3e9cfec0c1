/*
 * Asks for a command line, runs it with the terminal lent to it, then repaints the listing. A
 * typed line passes through expand_percent, which builds two texts: one to show, with the file's
 * name written in, and a script that reads the name from a shell variable. The editor keeps the
 * line as typed and its expanded form, and both repeat keys draw on these. An empty answer starts
 * an interactive shell instead.
 */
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

// The variable that holds the name while a command line runs.
const char name_variable[] = "folva_file";

// The command line is written where its output follows, on the screen the
// command gets.
Outcome run_and_wait(Editor& editor, const ShellLine& line) {
    lend_terminal();
    show_message(line.shown.chars());
    cursor_to_next_row();
    run_command(line.script.chars(), Pause::always);
    return redisplay_fresh(editor);
}

// The shell is recorded as the last command too, so a later "!" or "[" starts it again.
Outcome interactive_shell(Editor& editor) {
    if (shell_program.length() == 0) {
        shell_program = String(program_named_by("SHELL", "/bin/sh"));
    }
    editor.typed_command = shell_program;
    editor.last_run = ShellLine{shell_program, shell_program};
    // The shell gets the last part of its path as argv[0], "sh" for "/bin/sh", but is started by
    // the full path.
    const char* slash = std::strrchr(shell_program.chars(), '/');
    String program_name(slash ? slash + 1 : shell_program.chars());
    char* argv[] = {const_cast<char*>(program_name.chars()), nullptr};
    lend_terminal();
    show_message("Starting interactive shell ...");
    cursor_to_next_row();
    ChildEnd end = run_with_terminal(shell_program.chars(), argv);
    // The repaint comes before the failure message, which would otherwise be painted over.
    Outcome shown = redisplay_fresh(editor);
    return show_start_failure(shell_program.chars(), end) ? Outcome::cursor_away : shown;
}

// The variable's expansion as one word at a place quoted so: a quote closed
// around it, or inside double quotes already.
std::string expansion_for(Quoting quoting) {
    const std::string expansion = std::string("${") + name_variable + "}";
    switch (quoting) {
    case Quoting::single:
        // With 'a%b' this closes the quote, expands inside double quotes and opens it again:
        // 'a'"${folva_file}"'b'.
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
    // The assignment is a command of its own, ended by ";": as a mere prefix it would come too
    // late for the expansions on the same line.
    if (!split.places.empty())
        script = std::string(name_variable) + "=" + shell_quote(name).chars() + "; ";
    script += split.texts[0];
    for (std::size_t i = 0; i < split.places.size(); ++i) {
        const PercentPlace& place = split.places[i];
        // In "--file=%" the name does not start a word, so it needs no "./" even when it begins
        // with '-'.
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

Outcome shell_command(Editor& editor) {
    DirView& view = top_view(editor);
    String name(current_file_name(view));
    std::optional<String> typed = prompt_for("!", view, false);
    if (!typed)
        return Outcome::cursor_away;
    const char* answer = typed->chars();
    if (answer[0] == '\0')
        return interactive_shell(editor);
    // Only "!" or "[" alone repeats: "![ -f % ]" or "! test" is a command
    // line of its own.
    const bool again = std::strcmp(answer, "!") == 0;
    const bool again_here = std::strcmp(answer, "[") == 0;
    // typed_command and last_run are set together, so testing one answers for both.
    if ((again || again_here) && editor.typed_command.length() == 0) {
        show_message("No Previous Shell Command");
        return Outcome::cursor_away;
    }
    if (again)
        return run_and_wait(editor, editor.last_run);
    // After "wc %" on a, with the cursor now on b, "!" counts a again while "[" expands the line
    // anew and counts b.
    String command = again_here ? editor.typed_command : *typed;
    ShellLine line = expand_percent(command, name.chars());
    if (line.unclear) {
        show_message("not run: can't tell how the shell reads that % (\\% is a %)");
        return Outcome::cursor_away;
    }
    // Stored only once the line is accepted, so a refused one leaves the previous command there to
    // repeat.
    editor.typed_command = command;
    editor.last_run = line;
    return run_and_wait(editor, line);
}
