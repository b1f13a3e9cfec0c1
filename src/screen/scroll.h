// Moving the listing rows with the terminal's own means, chosen here: a
// scroll region where the terminal has one, which keeps the title and
// message rows still; else line insert and delete or scrolling the whole
// screen, after which the title row is painted again. Each returns false,
// having sent nothing, when the terminal has no means: the caller repaints.
#pragma once

#include <functional>

// Paints rows that came in, the cursor at the start of the first of them
// (as paint_line does, going on to the start of the next row).
using RowPainter = std::function<void()>;

// The listing moves up a line, its top row going; the row that comes in at
// the bottom is blank, the cursor at its start.
bool scroll_listing_up_line();
// The listing moves down a line, its lowest row going; the top row is
// blank, the cursor at its start.
bool scroll_listing_down_line();
// The same by n rows at once (fewer than the listing rows): the n rows that
// come in are blank, the cursor at the start of the first of them.
bool scroll_listing_up(int n);
bool scroll_listing_down(int n);

// n rows open at listing row `row` (n no more than the listing rows from
// there), the rows below moving down and the lowest n going; paint_rows
// paints them.
bool insert_listing_rows(int row, int n, const RowPainter& paint_rows);
// n listing rows from `row` go, the rows below moving up over them; the
// lowest n listing rows are then blank.
bool delete_listing_rows(int row, int n);

// Blanks the rows from `row` to the last, the message row too.
void clear_rows_from(int row);
