#include "screen/scroll.h"

#include <termcap.h>

#include "screen/terminal.h"

namespace {

void set_region(int top, int bottom) {
    if (cs)
        send_cap(tgoto(cs, bottom, top));
}

void set_listing_region() {
    set_region(0, rows - 3);
}
void set_whole_region() {
    set_region(0, rows - 1);
}

void send_n(const char* cap, int n, int affected) {
    for (int i = 0; i < n; ++i)
        send_cap(cap, affected);
}

} // namespace

bool can_scroll_region() {
    return cs != nullptr;
}
bool can_scroll_screen_up() {
    return dl != nullptr || sf != nullptr;
}
bool can_scroll_screen_down() {
    return al != nullptr || sr != nullptr;
}

void region_scroll_up() {
    set_listing_region();
    move_cursor(0, rows - 3);
    send_cap(do_);
    set_whole_region();
    move_cursor(0, rows - 3);
}

void region_scroll_up_n(int n) {
    set_listing_region();
    move_cursor(0, rows - 3);
    send_n(do_, n, 1);
    set_whole_region();
    move_cursor(0, rows - 2 - n);
}

void region_scroll_down() {
    set_listing_region();
    home_cursor();
    send_cap(sr, rows - 2);
    set_whole_region();
    home_cursor();
}

void region_scroll_down_n(int n) {
    set_listing_region();
    move_cursor(0, 0);
    send_n(sr, n, rows - 2);
    set_whole_region();
    home_cursor();
}

void region_insert_row(int row) {
    set_region(row, rows - 3);
    move_cursor(0, row);
    send_cap(sr, rows - row - 3);
    set_whole_region();
    move_cursor(0, row);
}

void region_delete_row(int row) {
    move_cursor(0, row);
    clear_to_eol();
    set_region(row, rows - 3);
    move_cursor(0, rows - 3);
    send_cap(do_);
    set_whole_region();
}

void screen_scroll_up() {
    if (dl) {
        home_cursor();
        send_cap(dl, rows);
    } else {
        move_cursor(0, rows - 1);
        send_cap(sf, rows);
    }
    if (db) {
        cursor_to_last_row();
        clear_to_eol();
    }
}

void screen_scroll_up_n(int n) {
    if (DL) {
        home_cursor();
        send_cap(tgoto(DL, 0, n), rows);
    } else if (dl) {
        home_cursor();
        send_n(dl, n, rows);
    } else {
        move_cursor(0, rows - 1);
        send_n(sf, n, rows);
    }
    if (db)
        clear_rows_from(rows - n);
}

void screen_scroll_down() {
    home_cursor();
    send_cap(al ? al : sr, rows);
    if (da)
        clear_to_eol();
}

void screen_scroll_down_n(int n) {
    home_cursor();
    if (AL)
        send_cap(tgoto(AL, 0, n), rows);
    else
        send_n(al ? al : sr, n, rows);
    if (da) {
        for (int i = 0; i < n; ++i) {
            clear_to_eol();
            send_cap(do_);
        }
        home_cursor();
    }
}

void clear_rows_from(int row) {
    move_cursor(0, row);
    if (cd) {
        send_cap(cd, rows - row);
        return;
    }
    for (int i = row; i < rows; ++i) {
        move_cursor(0, i);
        clear_to_eol();
    }
}
