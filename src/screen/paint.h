// The routines that draw on the screen, in its layout (screen_layout):
// the listing rows, the title row and the message row. A listing line
// comes to them as it is shown (shown_line), read once by the caller.
#pragma once

#include "core/dir_view.h"
#include "listing/shown_line.h"

extern char* last_title;  // the title row as last built, columns wide
extern bool fresh_screen; // the screen was just cleared: nothing to clear

// Whether a listing line is too wide for the screen and so shown cut or,
// when current, shifted.
bool is_long(const ShownLine& line);

// Writes a text at the cursor, cut with '!' when too wide, and leaves the
// cursor at the start of the next row. A length of 0 means the text's own.
void paint_line(const char* text, int length = 0);
// The same for a listing line, whose name stays in view on a narrow screen.
void paint_line(const ShownLine& line);

// Row `row` shows the listing line old; afterwards it shows new, at the
// least cost in bytes.
// When the cursor is known to stand at (at_col, at_row), a motion from
// there may be cheaper. Returns the cursor's column on row afterwards, or
// -1 when it is not known (or nothing was sent); columns when it stands
// after the last column, from where a return and a line feed lead on.
int update_line(const char* old_text, int old_length, const char* new_text, int new_length, int row,
                int at_col = -1, int at_row = -1);

// The title: prefix, name, what follows the name (after), a blank and
// dashes, in reverse video. With prefix and name null, the last title again.
void show_title(const char* prefix, const char* name, const char* after = nullptr);
// The title line show_title builds, exactly columns wide.
char* build_title(const char* prefix, const char* name, const char* after = nullptr);

// Blanks the listing rows from row `from` to the lowest one.
void clear_listing_rows_from(int from);

// The view's rows at the screen's size: the current line keeps its row when
// it still fits and becomes the lowest listing row otherwise.
void fit_view_to_screen(DirView& view);
// The view, title and message rows painted afresh at the screen's size.
void redisplay(DirView& view);
// The view's lines painted from its first, which becomes current; returns
// how that line is shown.
ShownLine paint_view(DirView& view);
int lines_on_screen(const DirView& view);
// The current line (current: as shown), long, painted afresh on its row
// shifted, the cursor on its name.
void shift_current_line(DirView& view, const ShownLine& current);

// A listing line's row as it shows the line: as the current line (shifted
// when long) or as any other. Painted at the cursor, which goes on to the
// start of the next row.
void paint_listing_row(const ShownLine& line, bool as_current);
// Row `row` shows old_line and is to show new_line, each as the current line
// or not: only what differs is sent. The cursor as for update_line.
int update_listing_row(const ShownLine& old_line, bool old_as_current, const ShownLine& new_line,
                       bool new_as_current, int row, int at_col = -1, int at_row = -1);
// Whether the current line's row shows it otherwise than any other row
// would: shifted when long, or underlined.
bool shows_apart(const ShownLine& current);
// The screen column of the current line's name as its row shows it.
int shown_name_column(const ShownLine& current);
// The current line's row shows it as any other line; show it as the current
// one, sending only what differs, and put the cursor on its name.
void shift_shown_line(DirView& view, const ShownLine& current);
// The opposite: a long current line's shifted row back as any other row.
// True when that was sent: the cursor is then no longer on the name.
bool unshift_shown_line(DirView& view);

// The cursor back to where the view says it is, after a message or a prompt.
void restore_cursor(const DirView& view);
// The same, and everything sent: the end of a command.
void finish_command(const DirView& view);
// The cursor to the current line's name, the line shown as any other: a
// long one is shifted, else a motion.
void cursor_to_current(DirView& view, const ShownLine& current);
