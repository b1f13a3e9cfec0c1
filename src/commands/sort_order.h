// Choosing the order of the listings read from now on.
#pragma once

#include <string>

#include "commands/outcome.h"
#include "core/editor.h"

Outcome set_sort_order(Editor& editor); // O

// How `=' names an order other than by name ("by size, reversed"); empty
// for the order by name.
std::string order_description(ListingOrder order);
