// The help screen, paged on the listing rows.
#pragma once

#include "core/dir_view.h"

extern const char* const help_lines[];
extern const int help_line_count;

void show_help(DirView& view); // ?, H
