// Making new names: directories, empty files and symbolic links to the
// current file, each refusing a name that is taken, the listing kept in step.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome make_directory_command(Editor& editor); // +
Outcome new_file_command(Editor& editor);       // N
Outcome symbolic_link_command(Editor& editor);  // S
