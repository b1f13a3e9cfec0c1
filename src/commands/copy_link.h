// Copying and hard-linking the current file, the listing kept in step.
#pragma once

#include "core/dir_view.h"

void copy_command(DirView& view); // c
void link_command(DirView& view); // L
