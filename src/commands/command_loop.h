// The main loop: one key at a time, each run as its command on the view on top.
#pragma once

#include "core/dir_view.h"

// Serves the view stack's top view until the program ends; never returns.
[[noreturn]] void command_loop();

// Opens the directory and serves views until the program ends.
[[noreturn]] void edit_directory(const char* name);

// The fixed texts commands show.
extern const char* const version_text;
