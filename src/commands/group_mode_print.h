// Changing the current file's group and mode, and printing it.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome group_command(Editor& editor); // G
Outcome mode_command(Editor& editor);  // M
Outcome print_command(Editor& editor); // P
