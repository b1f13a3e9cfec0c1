// Finding a file by a piece of its name, forward or backward, no wrap-around.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome search_forward(Editor& editor);  // /
Outcome search_backward(Editor& editor); // '\'
