// Scrolling the listing rows with the terminal's own means. The region
// primitives keep the title and message rows still; the screen primitives
// move them too, and the caller repaints them.
#pragma once

#include <functional>

void region_scroll_up();
void region_scroll_up_n(int n);
void region_scroll_down();
void region_scroll_down_n(int n);
void region_insert_row(int row);
void region_delete_row(int row);

void screen_scroll_up();
void screen_scroll_up_n(int n);
void screen_scroll_down();
void screen_scroll_down_n(int n);

void clear_rows_from(int row);

// Which means the terminal has, for choosing between them and a repaint.
bool can_scroll_region();
bool can_scroll_screen_up();   // dl or sf
bool can_scroll_screen_down(); // al or sr
// The same for n rows at once (DL, AL too).
bool can_scroll_screen_up_n();
bool can_scroll_screen_down_n();

// The screen primitives move the title row too: it is blanked before them
// and painted again after them.
void blank_title_row();

// A blank row opens at listing row `row`, the rows below moving down and the
// lowest going, and paint_row paints it, the cursor at its start; the title
// row stays. False when the terminal cannot (nothing sent): repaint instead.
bool open_listing_row(int row, const std::function<void()>& paint_row);
// Listing row `row` goes, the rows below moving up over it; the lowest
// listing row is then blank. False when the terminal cannot (nothing sent).
bool close_listing_row(int row);
