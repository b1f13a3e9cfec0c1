// Copying, moving and linking every tagged file into a directory.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

enum class Transfer { copy, move, link };

// Asks for the directory once ("Copy 12 tagged files into: "), then acts on
// each tagged file as the command acts on one, asking before each file it
// would replace.
Outcome transfer_tagged(Editor& editor, Transfer how);
