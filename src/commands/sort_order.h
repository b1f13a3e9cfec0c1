// Choosing the order of the listings read from now on.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome set_sort_order(Editor& editor); // O
