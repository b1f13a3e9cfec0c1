// Changing the current file's group and mode, and printing it.
#pragma once

#include "core/dir_view.h"

void group_command(DirView& view); // G
void mode_command(DirView& view);  // M
void print_command(DirView& view); // P
