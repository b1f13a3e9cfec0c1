// Deleting and renaming the current file, the listing kept in step.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome delete_command(Editor& editor); // d
Outcome rename_command(Editor& editor); // r
