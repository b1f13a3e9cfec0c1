/*
 * Asks for file names and runs the commands that need one besides the current file's.
 * run_name_command takes the current name, refuses dot lines if the command wants that, prompts,
 * and passes both names to act.
 */
#include "commands/name_command.h"

#include "commands/paths.h"
#include "listing/line_fields.h"
#include "screen/home_names.h"
#include "screen/line_editor.h"
#include "screen/message.h"

std::optional<String> prompt_for_name(const DirView& shown, const char* prompt, bool completion,
                                      const char* initial) {
    std::optional<String> answer =
        prompt_for(prompt, shown, PromptOptions{completion, initial, {}});
    if (!answer)
        return std::nullopt;
    if (answer->length() == 0) {
        show_message("not a valid file name");
        return std::nullopt;
    }
    return expand_home(answer->chars());
}

bool refused_dot_line(const char* name, const char* refusal) {
    if (!is_dot_or_dot_dot(name))
        return false;
    show_message(refusal);
    return true;
}

Outcome run_name_command(Editor& editor, const NameCommand& command) {
    DirView& view = top_view(editor);
    String name = current_file_name(view);
    // Refused before the prompt, so that no answer is typed in vain.
    if (command.dot_refusal && refused_dot_line(name.chars(), command.dot_refusal))
        return Outcome::cursor_away;
    std::optional<String> answer = prompt_for_name(view, command.prompt, command.completion,
                                                   command.prefilled ? name.chars() : nullptr);
    if (!answer)
        return Outcome::cursor_away;
    // Both texts belong to Strings of this function, so act must not keep the pointers after it
    // returns.
    return command.act(editor, name.chars(), answer->chars());
}
