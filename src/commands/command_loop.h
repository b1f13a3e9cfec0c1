// The main loop: one key at a time, each run as its command on the view on
// top, and each command finished here.
#pragma once

#include "core/editor.h"

// Serves the editor's top view until the program ends; never returns.
[[noreturn]] void command_loop(Editor& editor);

// Opens the directory and serves views until the program ends.
[[noreturn]] void edit_directory(Editor& editor, const char* name);

// The fixed texts commands show.
extern const char* const version_text;
