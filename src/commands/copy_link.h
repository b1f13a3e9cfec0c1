// Copying and hard-linking the current file, the listing kept in step.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome copy_command(Editor& editor); // c
Outcome link_command(Editor& editor); // L
