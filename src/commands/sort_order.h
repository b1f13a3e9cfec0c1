// Choosing the order of the listings read from now on.
#pragma once

#include "core/dir_view.h"

void set_sort_order(DirView& view); // O
