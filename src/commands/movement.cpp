#include "commands/movement.h"

#include <cstdio>

#include "listing/line_fields.h"
#include "screen/paint.h"
#include "screen/scroll.h"
#include "screen/terminal.h"

namespace {

int listing_rows() {
    return rows - 2;
}
int half_window() {
    return listing_rows() / 2;
}

LineNode* forward(LineNode* line, int count) {
    while (count-- > 0 && line->next)
        line = line->next;
    return line;
}

// The screen primitives move the title row too: blank it before, repaint after.
void blank_title_row() {
    move_cursor(0, rows - 2);
    clear_to_eol();
}

} // namespace

void place_cursor(DirView& view, int row) {
    view.cursor_col = static_cast<int16_t>(name_screen_column(view));
    view.cursor_row = static_cast<int16_t>(row);
    cursor_to_current(view);
}

void repaint_listing_rows(DirView& view, LineNode* from) {
    // What the rows show now: the view's lines from its first on screen, the
    // current one shifted when long; nothing known of a view not yet shown.
    LineNode* shown = view.first_on_screen;
    LineNode* shown_last = view.last_on_screen;
    LineNode* shifted = shown && is_long(view.current->line) ? view.current : nullptr;
    int shown_rows = shown ? lines_on_screen(view) : listing_rows();
    static const String blank;

    view.first_on_screen = from;
    // Where the cursor stands, when known: (at_col, at_row).
    int at_col = -1, at_row = -1;
    int row = 0;
    for (LineNode* line = from; line && row < listing_rows(); line = line->next, ++row) {
        const String* old = row >= shown_rows ? &blank : shown ? &shown->line : nullptr;
        if (old != nullptr && shown != shifted) {
            // Listing lines have much in common: send what differs.
            int end = update_line(old->chars(), old->length(), line->line.chars(),
                                  line->line.length(), row, at_col, at_row);
            at_col = end;
            at_row = end < 0 ? -1 : row;
        } else {
            if (!(at_col == 0 && at_row == row))
                move_cursor(0, row);
            clear_to_eol();
            paint_line(line->line);
            at_col = 0;
            at_row = row + 1;
        }
        view.last_on_screen = line;
        if (shown != nullptr)
            shown = shown == shown_last ? nullptr : shown->next;
    }
    if (row < shown_rows)
        move_cursor(0, row);
    for (int blanked = row; blanked < shown_rows; ++blanked) {
        clear_to_eol();
        if (blanked + 1 < shown_rows)
            send_cap(do_);
    }
}

void scroll_in_current_line(DirView& view) {
    if (can_scroll_region()) {
        region_scroll_up();
        paint_line(view.current->line);
    } else if (can_scroll_screen_up()) {
        blank_title_row();
        screen_scroll_up();
        show_title(nullptr, nullptr);
        move_cursor(0, rows - 3);
        paint_line(view.current->line);
    } else {
        redisplay();
    }
}

void scroll_forward_line(DirView& view) {
    view.first_on_screen = view.first_on_screen->next;
    view.last_on_screen = view.last_on_screen->next;
    view.current = view.last_on_screen;
    view.cursor_col = static_cast<int16_t>(name_screen_column(view));
    view.cursor_row = static_cast<int16_t>(rows - 3);
    scroll_in_current_line(view);
    restore_cursor(view);
}

void scroll_backward_line(DirView& view) {
    if (lines_on_screen(view) == listing_rows())
        view.last_on_screen = view.last_on_screen->prev;
    view.first_on_screen = view.first_on_screen->prev;
    view.current = view.first_on_screen;
    view.cursor_col = static_cast<int16_t>(name_screen_column(view));
    view.cursor_row = 0;
    if (can_scroll_region()) {
        region_scroll_down();
        paint_line(view.current->line);
    } else if (can_scroll_screen_down()) {
        blank_title_row();
        screen_scroll_down();
        show_title(nullptr, nullptr);
        home_cursor();
        paint_line(view.current->line);
    } else {
        redisplay();
    }
    restore_cursor(view);
}

void forward_window(DirView& view) {
    LineNode* top = view.last_on_screen;
    repaint_listing_rows(view, top);
    view.current = top;
    place_cursor(view, 0);
    std::fflush(stdout);
}

void backward_window(DirView& view) {
    LineNode* top = view.first_on_screen;
    int steps = 0;
    while (steps < rows - 3 && top != view.head) {
        top = top->prev;
        ++steps;
    }
    repaint_listing_rows(view, top);
    int row = view.cursor_row + steps;
    if (row >= rows - 2) {
        view.current = view.last_on_screen;
        row = rows - 3;
    }
    place_cursor(view, row);
    std::fflush(stdout);
}

void forward_half_window(DirView& view, int row) {
    unshift_if_long(view);
    int h = half_window();
    LineNode* top = forward(view.first_on_screen, h);
    if (can_scroll_region() || can_scroll_screen_up() || DL) {
        view.first_on_screen = top;
        if (can_scroll_region()) {
            region_scroll_up_n(h);
        } else {
            blank_title_row();
            screen_scroll_up_n(h);
            show_title(nullptr, nullptr);
        }
        move_cursor(0, rows - 2 - h);
        LineNode* line = view.last_on_screen->next;
        for (int painted = 0; painted < h && line; ++painted, line = line->next) {
            paint_line(line->line);
            view.last_on_screen = line;
        }
    } else {
        repaint_listing_rows(view, top);
    }
    int new_row = row - h;
    if (new_row < 0) {
        new_row = 0;
        view.current = view.first_on_screen;
    }
    place_cursor(view, new_row);
    std::fflush(stdout);
}

void backward_half_window(DirView& view, int row, bool flush) {
    if (view.first_on_screen == view.head)
        return;
    int h = half_window();
    LineNode* top = view.first_on_screen;
    int k = 0;
    while (k < h && top != view.head) {
        top = top->prev;
        ++k;
    }
    unshift_if_long(view);
    if (can_scroll_region() || can_scroll_screen_down() || AL) {
        view.first_on_screen = top;
        if (can_scroll_region()) {
            region_scroll_down_n(k); // leaves the cursor home
        } else {
            blank_title_row();
            screen_scroll_down_n(k);
            show_title(nullptr, nullptr);
            cursor_to_last_row();
            clear_to_eol();
            home_cursor();
        }
        LineNode* line = top;
        for (int painted = 0; painted < k; ++painted, line = line->next)
            paint_line(line->line);
        view.last_on_screen = forward(top, listing_rows() - 1);
    } else {
        repaint_listing_rows(view, top);
    }
    int new_row = row + k;
    if (new_row > rows - 3) {
        new_row = rows - 3;
        view.current = view.last_on_screen;
    }
    place_cursor(view, new_row);
    if (flush)
        std::fflush(stdout);
}

void go_to_first_line(DirView& view) {
    if (view.first_on_screen != view.head) {
        repaint_listing_rows(view, view.head);
        view.current = view.head;
    } else {
        unshift_if_long(view);
        view.current = view.head;
    }
    place_cursor(view, 0);
    std::fflush(stdout);
}

void go_to_last_line(DirView& view) {
    unshift_if_long(view);
    view.current = view.tail;
    int row;
    if (view.tail == view.last_on_screen) {
        row = lines_on_screen(view) - 1;
    } else {
        LineNode* top = view.tail;
        for (int i = 1; i < listing_rows() && top->prev; ++i)
            top = top->prev;
        repaint_listing_rows(view, top);
        row = rows - 3;
    }
    place_cursor(view, row);
    std::fflush(stdout);
}
