// Deleting and renaming the current file, the listing kept in step.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome delete_command(Editor& editor);          // d: into the trash
Outcome delete_for_good_command(Editor& editor); // D
Outcome rename_command(Editor& editor);          // r
