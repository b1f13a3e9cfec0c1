// Finding a file by a piece of its name, forward or backward, no wrap-around.
#pragma once

#include "core/dir_view.h"

void search_forward(DirView& view);  // /
void search_backward(DirView& view); // '\'
