// Leaving the listing for the user's editor or pager, and opening
// directories as nested views.
#pragma once

#include "core/dir_view.h"

void edit_current_file(DirView& view);     // e, f
void view_current_file(DirView& view);     // m, v
void prompt_edit_directory(DirView& view); // E
// Right arrow: the current line's directory opens; anything else rings the bell.
void open_current_directory(DirView& view);

// The command line that runs program (the whole value of its variable) on
// the file name as one argument that cannot be taken as an option.
String program_on_file(const char* program, const char* name);
