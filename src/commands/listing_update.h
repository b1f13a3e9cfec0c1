// Keeping an open listing in step with what a file command changed, without
// reading the directory again.
#pragma once

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "core/string.h"

// A copy made the file name (as typed, in the top view's directory): its
// line goes below the current line at row and becomes current. False when
// it could not be listed (which is reported).
bool insert_file_line(Editor& editor, const char* name, int row);
// The top view's current line, at row, leaves the listing.
void drop_current_line(Editor& editor, int row);
// The current line's text becomes text (from new[], taken over), which
// lists the file listed.
void replace_current_line(DirView& view, char* text, const FileIdentity& listed);

// Lists the file name afresh as the current line's text without painting
// it (a repaint follows). False when nothing was listed: the line stays.
bool relist_unpainted(DirView& view, const char* name);

// A file now stands where another did that the listing also holds: the
// directory is read again with name (a name in it) current, then message
// is shown. The top view is a fresh one afterwards.
Outcome reread_with_current(Editor& editor, const char* name, const char* message);

// Lists the file name afresh in place of the top view's current line. When
// nothing is listed, the line leaves the listing if neither name nor was
// (the name it had before) exists any more, and stays otherwise; either way
// the message row says so. True when the line was replaced.
bool relist_current_file(Editor& editor, const char* name, const char* was = nullptr);
