// Opening directories, backing out of them and reading them again.
#pragma once

#include "core/dir_view.h"

extern const char* const title_prefix;

// Opens the directory as a new view on top of the stack and shows it. One
// that cannot be shown is reported and the view on top stays; on the first
// view, at start-up, that ends the program.
void open_directory(const char* name);

// Drops the top view and shows the one below as it was left, read again if
// its directory changed meanwhile; views whose directory is gone are passed
// by. On the last view, ends the program.
void back_up();
// Left arrow: as back_up, but on the last view the bell rings instead.
void back_up_or_ring();

// Replaces the view (the top one) by a fresh listing of its directory,
// keeping the current file where it can. When the directory cannot be read,
// says why and keeps the view (false).
bool reread_directory(DirView& view);

// Repaints the whole screen after an outside program, with the top view read
// again first when its directory changed meanwhile or its order is not the
// one of the listings now.
void redisplay_fresh();

// After a command that changed files and brought the top view up to date
// itself: the changes to its directory since are folva's own, no reason to
// read it again; unless some came before the last key was read, from
// another program.
void take_own_changes();

// Lists the line of the file name (in the view's directory, the working
// one) again, without painting it. The line, or null when the view has no
// line of that name or the file could not be listed (the line stays).
LineNode* relist_line_unpainted(DirView& view, const char* name);
