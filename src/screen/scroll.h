// Scrolling the listing rows with the terminal's own means. The region
// primitives keep the title and message rows still; the screen primitives
// move them too, and the caller repaints them.
#pragma once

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
