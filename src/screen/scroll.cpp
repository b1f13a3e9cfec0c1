#include "screen/scroll.h"

#include <termcap.h>

#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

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
bool can_scroll_screen_up_n() {
    return DL != nullptr || can_scroll_screen_up();
}
bool can_scroll_screen_down_n() {
    return AL != nullptr || can_scroll_screen_down();
}

void blank_title_row() {
    move_cursor(0, screen_layout.title_row);
    clear_to_eol();
}

bool open_listing_row(int row, const std::function<void()>& paint_row) {
    if (can_scroll_region()) {
        region_insert_row(row);
        paint_row();
        return true;
    }
    if (al == nullptr)
        return false;
    blank_title_row();
    move_cursor(0, row);
    send_cap(al, screen_layout.rows - row);
    paint_row();
    show_title(nullptr, nullptr);
    return true;
}

bool close_listing_row(int row) {
    if (can_scroll_region()) {
        region_delete_row(row);
        return true;
    }
    if (dl == nullptr)
        return false;
    blank_title_row();
    move_cursor(0, row);
    send_cap(dl, screen_layout.rows - row);
    show_title(nullptr, nullptr);
    return true;
}

void region_scroll_up() {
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

void region_insert_row(int row) {
    set_region(row, screen_layout.lowest_listing_row);
    move_cursor(0, row);
    send_cap(sr, screen_layout.lowest_listing_row - row);
    set_whole_region();
    move_cursor(0, row);
}

void region_delete_row(int row) {
    move_cursor(0, row);
    clear_to_eol();
    set_region(row, screen_layout.lowest_listing_row);
    move_cursor(0, screen_layout.lowest_listing_row);
    send_cap(do_);
    set_whole_region();
}

void screen_scroll_up() {
    if (dl) {
        home_cursor();
        send_cap(dl, screen_layout.rows);
    } else {
        move_cursor(0, screen_layout.message_row);
        send_cap(sf, screen_layout.rows);
    }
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
        send_cap(cd, screen_layout.rows - row);
        return;
    }
    for (int i = row; i < screen_layout.rows; ++i) {
        move_cursor(0, i);
        clear_to_eol();
    }
}
