// Moving the current line and paging, with the screen kept in step.
#pragma once

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "core/screen_layout.h"
#include "listing/shown_line.h"

// The commands of the moving keys.
Outcome next_line_command(Editor& editor);
Outcome previous_line_command(Editor& editor);
Outcome next_window_command(Editor& editor);
Outcome previous_window_command(Editor& editor);
Outcome next_half_window_command(Editor& editor);
Outcome previous_half_window_command(Editor& editor);
Outcome first_line_command(Editor& editor);
Outcome last_line_command(Editor& editor);
// Where the current line is: "line N of M".
Outcome tell_position_command(Editor& editor);

void scroll_forward_line(const ScreenLayout& screen, DirView& view);
void scroll_backward_line(const ScreenLayout& screen, DirView& view);
void forward_window(const ScreenLayout& screen, DirView& view);
void backward_window(const ScreenLayout& screen, DirView& view);
void forward_half_window(const ScreenLayout& screen, DirView& view, int row);
void backward_half_window(const ScreenLayout& screen, DirView& view, int row);
void go_to_first_line(const ScreenLayout& screen, DirView& view);
void go_to_last_line(const ScreenLayout& screen, DirView& view);

// The listing rows move up by one and the current line, now the last on
// screen, is painted on the lowest row as the current line (shifted when
// long, with cursor_col on its name); a repaint where the terminal cannot.
void scroll_in_current_line(DirView& view);
// Puts the cursor on the current line's name at `row` (shifting a long
// line); current is how the line shows, as any other line so far.
void place_cursor(DirView& view, int row, const ShownLine& current);
// The row shows the current line (current: how it shows) as the current one
// already: the cursor goes to its name at `row`.
void place_cursor_on_shown(DirView& view, int row, const ShownLine& current);
// The current line, shown at `row` as any other line, is shown as the current one.
void shift_at_row(DirView& view, int row);
// The current line becomes `to`, at `row` of the rows shown now.
void move_within_screen(DirView& view, LineNode* to, int row);
// Paints the listing rows from `from` on; it becomes the first line on screen.
// The line new_current is painted as the current line (shifted when long);
// current_shown_shifted tells that the view's current line is on the screen
// as the current one, so that its row too is updated by what differs.
// Returns how the current line after the repaint shows: new_current, or the
// view's current line when there is none.
ShownLine repaint_listing_rows(const ScreenLayout& screen, DirView& view, LineNode* from,
                               const LineNode* new_current = nullptr,
                               bool current_shown_shifted = false);
