// Opening directories, backing out of them and reading them again.
#pragma once

#include "core/dir_view.h"

extern const char* const title_prefix;

// Opens the directory as a new view on top of the stack and shows it.
void open_directory(const char* name);

// Opens the directory and serves views until the program ends.
[[noreturn]] void edit_directory(const char* name);

// Drops the top view and shows the one below as it was left; on the last
// view, ends the program.
void back_up();
// Left arrow: as back_up, but on the last view the bell rings instead.
void back_up_or_ring();

// Replaces the view (the top one) by a fresh listing of its directory,
// keeping the current file where it can.
void reread_directory(DirView& view);
