// Leaving the listing for the user's editor or pager, and opening
// directories as nested views.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"
#include "core/string.h"

Outcome edit_current_file(Editor& editor);     // e, f
Outcome view_current_file(Editor& editor);     // m, v
Outcome prompt_edit_directory(Editor& editor); // E
// Right arrow: the current line's directory opens; anything else rings the bell.
Outcome open_current_directory(Editor& editor);
// -: the parent directory opens, with the line of the one shown current; on
// "/" the bell rings.
Outcome open_parent_directory(Editor& editor);

// The command line that runs program (the whole value of its variable) on
// the file name as one argument that cannot be taken as an option.
String program_on_file(const char* program, const char* name);
