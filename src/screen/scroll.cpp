/*
 * Moves the listing's rows with termcap strings, in one of two ways. With a scroll region, the
 * region is narrowed to the rows that move, they are scrolled, and the region is widened to the
 * whole screen again before anything else is painted. Without one, the title row is blanked, the
 * whole screen or its lower part is shifted, and the title is painted again. Capabilities are
 * checked before the first byte goes out, so a false return leaves the screen as it was.
 */
#include "screen/scroll.h"

#include <termcap.h>

#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

// tgoto takes the column first but fills in the row first, so top comes last in the call and first
// in the string. The cursor's place is undefined after cs, so a move must follow wherever it
// matters.
void set_region(int top, int bottom) {
    if (cs)
        send_cap(tgoto(cs, bottom, top));
}

void set_listing_region() {
    set_region(0, screen_layout.lowest_listing_row);
}
void set_whole_region() {
    set_region(0, screen_layout.message_row);
}

void send_n(const char* cap, int n, int affected) {
    for (int i = 0; i < n; ++i)
        send_cap(cap, affected);
}

// For n rows: the one-row string n times, or the string that takes a count
// when there is one and n is more than one.
bool can_send_rows(const char* one, const char* counted, int n) {
    return one != nullptr || (n > 1 && counted != nullptr);
}
// Call only when can_send_rows holds for the same strings and n. The count goes in tgoto's row
// place, the value it fills in first.
void send_rows(const char* one, const char* counted, int n, int affected) {
    if (counted != nullptr && (n > 1 || one == nullptr))
        send_cap(tgoto(counted, 0, n), affected);
    else
        send_n(one, n, affected);
}

bool can_scroll_region() {
    return cs != nullptr;
}

// Scrolling the whole screen moves the title row too: it is blanked before
// and painted again after.
void blank_title_row() {
    move_cursor(0, screen_layout.title_row);
    clear_to_eol();
}

// The region primitives keep the title and message rows still.

void region_scroll_up() {
    // A line down scrolls only from the region's lowest row; from a higher one it would just move
    // the cursor.
    set_listing_region();
    move_cursor(0, screen_layout.lowest_listing_row);
    send_cap(do_);
    set_whole_region();
    move_cursor(0, screen_layout.lowest_listing_row);
}

void region_scroll_up_n(int n) {
    set_listing_region();
    move_cursor(0, screen_layout.lowest_listing_row);
    send_n(do_, n, 1);
    set_whole_region();
    // With listing rows 0 to 19 and n of 3, this is row 17, the first of the three that came in.
    move_cursor(0, screen_layout.listing_rows - n);
}

void region_scroll_down() {
    set_listing_region();
    home_cursor();
    send_cap(sr, screen_layout.listing_rows);
    set_whole_region();
    home_cursor();
}

void region_scroll_down_n(int n) {
    set_listing_region();
    move_cursor(0, 0);
    send_n(sr, n, screen_layout.listing_rows);
    set_whole_region();
    home_cursor();
}

// The region starts at row, so the rows above stay still. With row 5, n 2 and lowest row 19, rows
// 5 to 17 end on 7 to 19, and the old 18 and 19 are lost.
void region_insert_rows(int row, int n) {
    set_region(row, screen_layout.lowest_listing_row);
    move_cursor(0, row);
    send_n(sr, n, screen_layout.lowest_listing_row - row);
    set_whole_region();
    move_cursor(0, row);
}

// The rows are blanked while the region is still whole, then scrolled out at the top of the
// narrowed one. With row 5, n 2 and lowest row 19, rows 7 to 19 end on 5 to 17.
void region_delete_rows(int row, int n) {
    move_cursor(0, row);
    clear_rows_down(n);
    set_region(row, screen_layout.lowest_listing_row);
    move_cursor(0, screen_layout.lowest_listing_row);
    send_n(do_, n, 1);
    set_whole_region();
}

// The screen primitives move every row, the title and message rows too.

void screen_scroll_up() {
    if (dl) {
        home_cursor();
        send_cap(dl, screen_layout.rows);
    } else {
        move_cursor(0, screen_layout.message_row);
        send_cap(sf, screen_layout.rows);
    }
    // db means the terminal keeps lines pushed off below, so an old one may come back where a
    // blank row is expected.
    if (db) {
        cursor_to_last_row();
        clear_to_eol();
    }
}

void screen_scroll_up_n(int n) {
    if (DL) {
        home_cursor();
        send_cap(tgoto(DL, 0, n), screen_layout.rows);
    } else if (dl) {
        home_cursor();
        send_n(dl, n, screen_layout.rows);
    } else {
        move_cursor(0, screen_layout.message_row);
        send_n(sf, n, screen_layout.rows);
    }
    if (db)
        clear_rows_from(screen_layout.rows - n);
}

void screen_scroll_down() {
    home_cursor();
    send_cap(al ? al : sr, screen_layout.rows);
    if (da)
        clear_to_eol();
}

void screen_scroll_down_n(int n) {
    home_cursor();
    if (AL)
        send_cap(tgoto(AL, 0, n), screen_layout.rows);
    else
        send_n(al ? al : sr, n, screen_layout.rows);
    // da is the same for lines kept above: each of the n top rows may hold old text. The loop ends
    // on row n, hence the second homing.
    if (da) {
        for (int i = 0; i < n; ++i) {
            clear_to_eol();
            send_cap(do_);
        }
        home_cursor();
    }
}

} // namespace

bool scroll_listing_up_line() {
    if (can_scroll_region()) {
        region_scroll_up();
        return true;
    }
    if (dl == nullptr && sf == nullptr)
        return false;
    blank_title_row();
    screen_scroll_up();
    show_title(nullptr, nullptr);
    // Painting the title moved the cursor, so it is placed again for the caller.
    move_cursor(0, screen_layout.lowest_listing_row);
    return true;
}

bool scroll_listing_down_line() {
    if (can_scroll_region()) {
        region_scroll_down();
        return true;
    }
    if (al == nullptr && sr == nullptr)
        return false;
    blank_title_row();
    screen_scroll_down();
    show_title(nullptr, nullptr);
    home_cursor();
    return true;
}

bool scroll_listing_up(int n) {
    if (can_scroll_region()) {
        region_scroll_up_n(n);
    } else if (DL != nullptr || dl != nullptr || sf != nullptr) {
        blank_title_row();
        screen_scroll_up_n(n);
        show_title(nullptr, nullptr);
    } else {
        return false;
    }
    move_cursor(0, screen_layout.listing_rows - n);
    return true;
}

bool scroll_listing_down(int n) {
    if (can_scroll_region()) {
        region_scroll_down_n(n); // leaves the cursor home
        return true;
    }
    if (AL == nullptr && al == nullptr && sr == nullptr)
        return false;
    blank_title_row();
    screen_scroll_down_n(n);
    show_title(nullptr, nullptr);
    // The rows pushed down from the listing reach the message row.
    cursor_to_last_row();
    clear_to_eol();
    home_cursor();
    return true;
}

bool insert_listing_rows(int row, int n, const RowPainter& paint_rows) {
    if (can_scroll_region()) {
        region_insert_rows(row, n);
        paint_rows();
        return true;
    }
    if (!can_send_rows(al, AL, n))
        return false;
    blank_title_row();
    move_cursor(0, row);
    send_rows(al, AL, n, screen_layout.rows - row);
    // Painted before the title, since paint_rows counts on the cursor still being at the start of
    // row.
    paint_rows();
    show_title(nullptr, nullptr);
    // More than one row pushes the listing's into the message row.
    if (n > 1) {
        cursor_to_last_row();
        clear_to_eol();
    }
    return true;
}

// Without a region, whatever stands below the listing must be blanked before the shift. With
// listing rows 0 to 19, the title on 20 and the message on 21, deleting two rows brings those to
// 18 and 19.
bool delete_listing_rows(int row, int n) {
    if (can_scroll_region()) {
        region_delete_rows(row, n);
        return true;
    }
    if (!can_send_rows(dl, DL, n))
        return false;
    blank_title_row();
    // More than one row pulls the message row up into the listing's.
    if (n > 1) {
        cursor_to_last_row();
        clear_to_eol();
    }
    move_cursor(0, row);
    send_rows(dl, DL, n, screen_layout.rows - row);
    show_title(nullptr, nullptr);
    return true;
}

// The cursor ends on row when cd exists and on the last row otherwise, so callers must place it
// themselves.
void clear_rows_from(int row) {
    move_cursor(0, row);
    if (cd) {
        send_cap(cd, screen_layout.rows - row);
        return;
    }
    for (int i = row; i < screen_layout.rows; ++i) {
        // Moved by address, as a line down on the last row could scroll the screen.
        move_cursor(0, i);
        clear_to_eol();
    }
}
