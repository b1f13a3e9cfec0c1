#include "commands/shell.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/navigation.h"
#include "commands/tags.h"
#include "listing/line_fields.h"
#include "listing/shell_quote.h"
#include "screen/child_process.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

String shell_program;

// The variable that holds the name while a command line runs; for several
// names, one each, numbered from 1.
const char name_variable[] = "folva_file";

std::string variable_for(std::size_t index, std::size_t count) {
    return count == 1 ? std::string(name_variable)
                      : std::string(name_variable) + "_" + std::to_string(index + 1);
}

// The command line is written where its output follows, on the screen the
// command gets.
Outcome run_and_wait(Editor& editor, const ShellLine& line) {
    lend_terminal();
    show_message(line.shown.chars());
    cursor_to_next_row();
    run_command(line.script.chars(), Pause::always);
    return redisplay_fresh(editor);
}

Outcome interactive_shell(Editor& editor) {
    if (shell_program.length() == 0) {
        shell_program = String(program_named_by("SHELL", "/bin/sh"));
    }
    editor.typed_command = shell_program;
    editor.last_run = ShellLine{shell_program, shell_program};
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

// The variables' expansions, each one word, at a place quoted so: a quote
// closed around them, or inside double quotes already. Between two the
// quote closes, so that a blank parts them; a name that would be taken for
// an option where its word starts gets "./" before it.
std::string expansion_for(Quoting quoting, const std::vector<String>& names, bool starts_word) {
    std::string words;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool dot_slash = names[i].chars()[0] == '-' && (i > 0 || starts_word);
        words += (i > 0 ? "\" \"" : "") + std::string(dot_slash ? "./" : "") + "${" +
                 variable_for(i, names.size()) + "}";
    }
    switch (quoting) {
    case Quoting::single:
        return "'\"" + words + "\"'";
    case Quoting::double_quotes:
        return words;
    default:
        return "\"" + words + "\"";
    }
}

// The names as the line shows them: each quoted as its place reads it,
// blanks between them.
std::string shown_for(Quoting quoting, const std::vector<String>& names, bool starts_word) {
    std::string shown;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].chars();
        const bool dot_slash = name[0] == '-' && (i > 0 || starts_word);
        if (i > 0)
            shown += ' ';
        shown += quoted_for(dot_slash ? (std::string("./") + name).c_str() : name, quoting);
    }
    return shown;
}

} // namespace

ShellLine expand_percent(const String& command, const char* name) {
    return expand_percent(command, std::vector<String>{String(name)});
}

ShellLine expand_percent(const String& command, const std::vector<String>& names) {
    if (std::strchr(command.chars(), '%') == nullptr)
        return ShellLine{command, command};
    PercentSplit split = split_at_percent(command.chars());
    std::string shown = split.texts[0];
    std::string script;
    if (!split.places.empty()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            script +=
                variable_for(i, names.size()) + "=" + shell_quote(names[i].chars()).chars() + "; ";
    }
    script += split.texts[0];
    for (std::size_t i = 0; i < split.places.size(); ++i) {
        const PercentPlace& place = split.places[i];
        shown += shown_for(place.quoting, names, place.starts_word);
        script += expansion_for(place.quoting, names, place.starts_word);
        shown += split.texts[i + 1];
        script += split.texts[i + 1];
    }
    ShellLine line{String(shown.c_str()), String(script.c_str())};
    line.unclear = split.unclear;
    return line;
}

Outcome shell_command(Editor& editor) {
    DirView& view = top_view(editor);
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
    if ((again || again_here) && editor.typed_command.length() == 0) {
        show_message("No Previous Shell Command");
        return Outcome::cursor_away;
    }
    if (again)
        return run_and_wait(editor, editor.last_run);
    String command = again_here ? editor.typed_command : *typed;
    // The set tagged when the line runs, `![' too; else the current file.
    std::vector<String> names;
    for (const LineNode* line : tagged_lines(view))
        names.push_back(line_file_name(*line));
    if (names.empty())
        names.push_back(current_file_name(view));
    ShellLine line = expand_percent(command, names);
    if (line.unclear) {
        show_message("not run: can't tell how the shell reads that % (\\% is a %)");
        return Outcome::cursor_away;
    }
    editor.typed_command = command;
    editor.last_run = line;
    return run_and_wait(editor, line);
}
