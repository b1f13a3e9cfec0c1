// Opening directories, backing out of them and reading them again.
#pragma once

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"

extern const char* const title_prefix;

// Opens the directory as a new view on top of the stack and shows it. One
// that cannot be shown is reported and the view on top stays; on the first
// view, at start-up, that ends the program. With current, the line of that
// name is current, placed as a re-read places the file it keeps; else the
// first line.
Outcome open_directory(Editor& editor, const char* name, const char* current = nullptr);

// q: drops the top view and shows the one below as it was left, read again
// if its directory changed meanwhile; views whose directory is gone are
// passed by. On the last view, the program ends.
Outcome back_up_command(Editor& editor);
// Left arrow: as q, but on the last view the bell rings instead.
Outcome back_up_or_ring(Editor& editor);

// Replaces the top view by a fresh listing of its directory, keeping the
// current file where it can, and returns the fresh view. When the directory
// cannot be read, says why and keeps the view (null).
DirView* reread_directory(Editor& editor);
// R, g.
Outcome reread_command(Editor& editor);

// The top view in the order of the listings now, keeping the current file
// where it can: sorted again in memory while its directory has not changed
// since it was read, else read again (as reread_directory, null when that
// fails).
DirView* reorder_directory(Editor& editor);

// Repaints the whole screen after an outside program, with the top view read
// again first when its directory changed meanwhile or its order is not the
// one of the listings now.
Outcome redisplay_fresh(Editor& editor);

// After a command that changed files and brought the top view up to date
// itself: the changes to its directory since are folva's own, no reason to
// read it again; unless some came before the last key was read, from
// another program.
void take_own_changes(DirView& view);

// Lists the line of the file name (in the view's directory, the working
// one) again, without painting it. The line, or null when the view has no
// line of that name or the file could not be listed (the line stays).
LineNode* relist_line_unpainted(DirView& view, const char* name);
