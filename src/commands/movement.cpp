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
    view.cursor_col = static_cast<int16_t>(file_name_column(view));
    view.cursor_row = static_cast<int16_t>(row);
    cursor_to_current(view);
}

void repaint_listing_rows(DirView& view, LineNode* from) {
    view.first_on_screen = from;
    home_cursor();
    int painted = 0;
    LineNode* last = from;
    for (LineNode* line = from; line && painted < listing_rows(); line = line->next) {
        clear_to_eol();
        paint_line(line->line);
        last = line;
        ++painted;
    }
    clear_listing_rows_from(painted);
    view.last_on_screen = last;
}

void scroll_forward_line(DirView& view) {
    view.first_on_screen = view.first_on_screen->next;
    view.last_on_screen = view.last_on_screen->next;
    view.current = view.last_on_screen;
    view.cursor_col = static_cast<int16_t>(file_name_column(view));
    view.cursor_row = static_cast<int16_t>(rows - 3);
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
    restore_cursor(view);
}

void scroll_backward_line(DirView& view) {
    if (lines_on_screen(view) == listing_rows())
        view.last_on_screen = view.last_on_screen->prev;
    view.first_on_screen = view.first_on_screen->prev;
    view.current = view.first_on_screen;
    view.cursor_col = static_cast<int16_t>(file_name_column(view));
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
    view.first_on_screen = view.current = view.last_on_screen;
    repaint_listing_rows(view, view.first_on_screen);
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
    view.first_on_screen = forward(view.first_on_screen, h);
    if (can_scroll_region() || can_scroll_screen_up() || DL) {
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
        repaint_listing_rows(view, view.first_on_screen);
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
    view.first_on_screen = top;
    unshift_if_long(view);
    if (can_scroll_region() || can_scroll_screen_down() || AL) {
        if (can_scroll_region()) {
            region_scroll_down_n(k);
        } else {
            blank_title_row();
            screen_scroll_down_n(k);
            show_title(nullptr, nullptr);
            cursor_to_last_row();
            clear_to_eol();
        }
        home_cursor();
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
        paint_view(view);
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
        view.last_on_screen = view.tail;
        LineNode* line = view.tail;
        LineNode* top = line;
        for (int i = 0; i < listing_rows() && line; ++i, line = line->prev) {
            move_cursor(0, rows - 3 - i);
            clear_to_eol();
            paint_line(line->line);
            top = line;
        }
        view.first_on_screen = top;
        row = rows - 3;
    }
    place_cursor(view, row);
    std::fflush(stdout);
}
