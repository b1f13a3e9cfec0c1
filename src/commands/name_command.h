// Commands that act on the current file and a name the user types.
#pragma once

#include <optional>

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "core/string.h"

// When name is "." or "..": shows refusal (true).
bool refused_dot_line(const char* name, const char* refusal);

// A command that acts on the current file and a name the user types.
struct NameCommand {
    const char* prompt;
    bool completion;
    const char* dot_refusal; // null: "." and ".." are taken too
    Outcome (*act)(Editor& editor, const char* name, const char* answer);
    // The prompt opens with the current file's name typed, to be edited.
    bool prefilled = false;
};
// The refusal of "." and "..", the prompt, then act with the current
// file's name and the answer.
Outcome run_name_command(Editor& editor, const NameCommand& command);

// Asks for a file name with prompt over the view shown, initial (when not
// null) typed already; a leading '~' is the home directory. None when the
// user aborts or answers nothing (which is reported on the message row).
std::optional<String> prompt_for_name(const DirView& shown, const char* prompt, bool completion,
                                      const char* initial = nullptr);
