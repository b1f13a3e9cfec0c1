/*
 * Moves the top view's current line and pages its listing, sending the terminal little more than
 * what changes. The moving commands check that there is somewhere to go, then move within the rows
 * shown or shift the window; where the terminal cannot scroll, the rows are repainted. All of it
 * works on the DirView, whose current line, first and last lines on screen and cursor position
 * must agree with the screen when a command ends. repaint_listing_rows compares old rows with new
 * ones, so the paging functions set current only after calling it.
 */
#include "commands/movement.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/sort_order.h"
#include "commands/tags.h"
#include "listing/shown_line.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/scroll.h"
#include "screen/terminal.h"

namespace {

int half_window(const ScreenLayout& screen) {
    return screen.listing_rows / 2;
}

// Stops at the last line when count reaches past it. A count of zero or less gives line itself,
// which must not be null.
LineNode* forward(LineNode* line, int count) {
    while (count-- > 0 && line->next)
        line = line->next;
    return line;
}

} // namespace

void place_cursor(DirView& view, int row, const ShownLine& current) {
    view.cursor_row = static_cast<int16_t>(row);
    cursor_to_current(view, current);
}

void place_cursor_on_shown(DirView& view, int row, const ShownLine& current) {
    view.cursor_row = static_cast<int16_t>(row);
    view.cursor_col = static_cast<int16_t>(shown_name_column(current));
    restore_cursor(view);
}

void shift_at_row(DirView& view, int row) {
    view.cursor_row = static_cast<int16_t>(row);
    shift_shown_line(view, shown_line(view, *view.current));
}

void move_within_screen(DirView& view, LineNode* to, int row) {
    // Must come first: it works on the old current line, at the old cursor row.
    unshift_shown_line(view);
    view.current = to;
    view.cursor_row = static_cast<int16_t>(row);
    shift_shown_line(view, shown_line(view, *to));
}

namespace {

// Where the rows shown before a repaint are among the rows shown after it:
// new row r shows the line old row r + offset showed. False when no line
// is on both.
bool rows_offset(const ScreenLayout& screen, const DirView& view, const LineNode* from,
                 int shown_rows, int& offset) {
    // Looks for from among the rows shown now. If it stands on row 3, offset is 3: new row 0 shows
    // what old row 3 showed.
    const LineNode* line = view.first_on_screen;
    for (int row = 0; line && row < shown_rows; line = line->next, ++row) {
        if (line == from) {
            offset = row;
            return true;
        }
    }
    // Otherwise from may lie above the old window. If the old first line comes five lines after
    // it, offset is -5: new row 5 shows what old row 0 showed.
    line = from;
    for (int row = 0; line && row < screen.listing_rows; line = line->next, ++row) {
        if (line == view.first_on_screen) {
            offset = -row;
            return true;
        }
    }
    return false;
}

} // namespace

ShownLine repaint_listing_rows(const ScreenLayout& screen, DirView& view, LineNode* from,
                               const LineNode* new_current, bool current_shown_shifted) {
    // What the rows show now: the view's lines from its first on screen, the
    // current one shifted when long; nothing known of a view not yet shown.
    LineNode* shown = view.first_on_screen;
    LineNode* shown_last = view.last_on_screen;
    // A view not yet shown counts as filling every listing row, so that the rows below a short
    // listing are cleared at the end as well.
    int shown_rows = shown ? lines_on_screen(view) : screen.listing_rows;
    // Every line is read once, one that the rows show before and after too.
    std::vector<std::optional<ShownLine>> old_rows(shown ? shown_rows : 0);
    // Filled on first use by old row number, so row and line must belong together. The vector
    // never changes size, which keeps the references handed out valid.
    auto old_row = [&](int row, const LineNode& line) -> const ShownLine& {
        if (!old_rows[row])
            old_rows[row] = shown_line(view, line);
        return *old_rows[row];
    };
    int offset = 0;
    bool overlap = shown != nullptr && rows_offset(screen, view, from, shown_rows, offset);
    static const ShownLine blank;
    const LineNode* wanted = new_current ? new_current : view.current;
    std::optional<ShownLine> wanted_shown;

    // Changed only now, since rows_offset needed the old first line.
    view.first_on_screen = from;
    // Where the cursor stands, when known: (at_col, at_row).
    int at_col = -1, at_row = -1;
    int row = 0;
    for (LineNode* line = from; line && row < screen.listing_rows; line = line->next, ++row) {
        const ShownLine* old = nullptr;
        if (row >= shown_rows)
            old = &blank;
        else if (shown != nullptr)
            old = &old_row(row, *shown);
        // view.current must still be the line that was current before the repaint: that is the row
        // that may stand shifted on the screen.
        const bool old_shifted = shown == view.current && row < shown_rows && shows_apart(*old);
        if (old_shifted && !current_shown_shifted)
            old = nullptr; // maybe shifted, maybe not: paint it whole
        int was_row = row + offset;
        std::optional<ShownLine> fresh;
        // A line on both screens is taken from its old row: with offset 3, new row 2 uses old row
        // 5. Another line is read into fresh, which lives until the end of this pass and so keeps
        // the reference valid.
        const ShownLine& now = overlap && was_row >= 0 && was_row < shown_rows
                                   ? old_row(was_row, *line)
                                   : *(fresh = shown_line(view, *line));
        const bool as_current = line == new_current;
        if (old != nullptr) {
            // Listing lines have much in common: send what differs.
            int end = update_listing_row(*old, old_shifted, now, as_current, row, at_col, at_row);
            // A negative end means that the cursor's place is unknown, so the row is forgotten
            // too.
            at_col = end;
            at_row = end < 0 ? -1 : row;
        } else {
            // A row painted whole leaves the cursor at the start of the next one, so whole rows in
            // succession need no cursor move between them.
            if (!(at_col == 0 && at_row == row))
                move_cursor(0, row);
            clear_to_eol();
            paint_listing_row(now, as_current);
            at_col = 0;
            at_row = row + 1;
        }
        if (line == wanted)
            wanted_shown = now;
        view.last_on_screen = line;
        if (shown != nullptr)
            shown = shown == shown_last ? nullptr : shown->next;
    }
    // With 20 rows shown before and only 15 lines now, the 5 rows from row 15 on still hold old
    // text and are cleared.
    if (row < shown_rows) {
        move_cursor(0, row);
        clear_rows_down(shown_rows - row);
    }
    // The wanted line may lie outside the rows painted; then it is read here.
    return wanted_shown ? *wanted_shown : shown_line(view, *wanted);
}

void scroll_in_current_line(DirView& view) {
    if (scroll_listing_up_line()) {
        ShownLine current = shown_line(view, *view.current);
        paint_listing_row(current, true);
        view.cursor_col = static_cast<int16_t>(shown_name_column(current));
    } else {
        redisplay(view); // which puts cursor_col on the name
    }
}

void scroll_forward_line(const ScreenLayout& screen, DirView& view) {
    // A line must follow last_on_screen, which next_line_command ensures by its test against tail.
    // The view is brought up to date before the scroll because the fallback, redisplay, paints
    // from it.
    view.first_on_screen = view.first_on_screen->next;
    view.last_on_screen = view.last_on_screen->next;
    view.current = view.last_on_screen;
    view.cursor_row = static_cast<int16_t>(screen.lowest_listing_row);
    scroll_in_current_line(view);
    restore_cursor(view);
}

void scroll_backward_line(const ScreenLayout& screen, DirView& view) {
    // Counted before first_on_screen moves. A full screen loses its lowest line; a partly filled
    // one has room for one more, so with 20 rows and 12 lines shown the last line stays and 13 are
    // shown.
    if (lines_on_screen(view) == screen.listing_rows)
        view.last_on_screen = view.last_on_screen->prev;
    view.first_on_screen = view.first_on_screen->prev;
    view.current = view.first_on_screen;
    view.cursor_row = 0;
    if (scroll_listing_down_line()) {
        ShownLine current = shown_line(view, *view.current);
        paint_listing_row(current, true);
        view.cursor_col = static_cast<int16_t>(shown_name_column(current));
    } else {
        redisplay(view);
    }
    restore_cursor(view);
}

void forward_window(const ScreenLayout& screen, DirView& view) {
    // The last line shown becomes the first and the current one, so the two windows share one
    // line.
    LineNode* top = view.last_on_screen;
    ShownLine shown = repaint_listing_rows(screen, view, top, top, true);
    view.current = top;
    place_cursor_on_shown(view, 0, shown);
}

void backward_window(const ScreenLayout& screen, DirView& view) {
    LineNode* top = view.first_on_screen;
    int steps = 0;
    // Goes back one row less than a full window, so that the old first line stays in sight, or
    // fewer when the head comes first.
    while (steps < screen.lowest_listing_row && top != view.head) {
        top = top->prev;
        ++steps;
    }
    int row = view.cursor_row + steps;
    LineNode* current = view.current;
    // With 20 rows, the lowest being 19, and 19 steps back, a cursor on row 5 would land on row
    // 24: the line on row 19 becomes current instead. With only 8 steps it lands on row 13 and the
    // current line stays.
    if (row >= screen.listing_rows) {
        current = forward(top, screen.lowest_listing_row);
        row = screen.lowest_listing_row;
    }
    ShownLine shown = repaint_listing_rows(screen, view, top, current, true);
    view.current = current;
    place_cursor_on_shown(view, row, shown);
}

void forward_half_window(const ScreenLayout& screen, DirView& view, int row) {
    int h = half_window(screen);
    LineNode* top = forward(view.first_on_screen, h);
    // With 20 rows h is 10: a cursor on row 15 follows its line to row 5, while one on row 4 would
    // get -6, so the new top line becomes current.
    int new_row = row - h;
    // A current line that stays current keeps its row's form as it scrolls;
    // one that leaves the screen needs no change.
    LineNode* current = new_row < 0 ? top : view.current;
    if (scroll_listing_up(h)) {
        view.first_on_screen = top;
        // The scroll freed h rows at the bottom. They are filled from the line after the old last
        // one, and last_on_screen follows each line painted, so it ends on the tail when the lines
        // run out early.
        LineNode* line = view.last_on_screen->next;
        for (int painted = 0; painted < h && line; ++painted, line = line->next) {
            paint_line(shown_line(view, *line));
            view.last_on_screen = line;
        }
        view.current = current;
        if (new_row < 0)
            shift_at_row(view, 0); // it was shown as any other line
        else
            place_cursor_on_shown(view, new_row, shown_line(view, *current));
    } else {
        ShownLine shown = repaint_listing_rows(screen, view, top, current, true);
        view.current = current;
        place_cursor_on_shown(view, new_row < 0 ? 0 : new_row, shown);
    }
}

void backward_half_window(const ScreenLayout& screen, DirView& view, int row) {
    if (view.first_on_screen == view.head)
        return;
    int h = half_window(screen);
    LineNode* top = view.first_on_screen;
    int k = 0;
    // Near the head k is less than h, and the scroll below uses k, so that no blank rows open
    // above the first line.
    while (k < h && top != view.head) {
        top = top->prev;
        ++k;
    }
    // With 20 rows and k 10, a cursor on row 4 follows its line to row 14. From row 15 it would
    // reach 25, so the line on the lowest row becomes current.
    int new_row = row + k;
    // As forward: the current line scrolls along or leaves the screen.
    const int lowest = screen.lowest_listing_row;
    LineNode* current = new_row > lowest ? forward(top, lowest) : view.current;
    if (scroll_listing_down(k)) {
        view.first_on_screen = top;
        LineNode* line = top;
        for (int painted = 0; painted < k; ++painted, line = line->next)
            paint_line(shown_line(view, *line));
        // Found again from the top, as the scroll may have pushed lines off the bottom; it stops
        // at the tail if the window is not full.
        view.last_on_screen = forward(top, screen.listing_rows - 1);
        view.current = current;
        if (new_row > lowest)
            shift_at_row(view, lowest); // it was shown as any other line
        else
            place_cursor_on_shown(view, new_row, shown_line(view, *current));
    } else {
        ShownLine shown = repaint_listing_rows(screen, view, top, current, true);
        view.current = current;
        place_cursor_on_shown(view, new_row > lowest ? lowest : new_row, shown);
    }
}

void go_to_first_line(const ScreenLayout& screen, DirView& view) {
    if (view.first_on_screen != view.head) {
        ShownLine shown = repaint_listing_rows(screen, view, view.head, view.head, true);
        view.current = view.head;
        place_cursor_on_shown(view, 0, shown);
    } else {
        move_within_screen(view, view.head, 0);
    }
}

void go_to_last_line(const ScreenLayout& screen, DirView& view) {
    // The tail is on screen already, perhaps above the lowest row when the listing is short, so
    // its row comes from the number of lines shown.
    if (view.tail == view.last_on_screen) {
        move_within_screen(view, view.tail, lines_on_screen(view) - 1);
    } else {
        // Counting from 1 leaves the tail on the lowest row: with 20 rows, top goes back 19 lines.
        LineNode* top = view.tail;
        for (int i = 1; i < screen.listing_rows && top->prev; ++i)
            top = top->prev;
        ShownLine shown = repaint_listing_rows(screen, view, top, view.tail, true);
        view.current = view.tail;
        place_cursor_on_shown(view, screen.lowest_listing_row, shown);
    }
}

namespace {

// The cursor onto the name of the line just made current, one row away: a
// long line is shifted to show its name; otherwise, when the column is the
// same and nothing was repainted, the one-row move (step) is the cheapest.
void put_cursor_on_new_line(DirView& view, bool repainted, RowStep step) {
    ShownLine current = shown_line(view, *view.current);
    if (shows_apart(current)) {
        shift_shown_line(view, current);
        return;
    }
    int col = current.name_column;
    // The step is tried only when the first two tests fail. If the terminal has no such step, the
    // full move uses cursor_row, which the caller has already changed.
    if (repainted || col != view.cursor_col || !step_cursor(step))
        move_cursor(col, view.cursor_row);
    view.cursor_col = static_cast<int16_t>(col);
}

} // namespace

Outcome next_line_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.current == view.tail)
        return Outcome::done;
    // Done before current changes, since it restores the line being left. Its result tells whether
    // the cursor may have moved, which rules out the cheap step.
    bool repainted = unshift_shown_line(view);
    if (view.cursor_row < editor.screen.lowest_listing_row) {
        view.current = view.current->next;
        ++view.cursor_row;
        put_cursor_on_new_line(view, repainted, RowStep::down);
    } else {
        scroll_forward_line(editor.screen, view); // paints the new line as the current one
    }
    return Outcome::done;
}

Outcome previous_line_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.current == view.head)
        return Outcome::done;
    bool repainted = unshift_shown_line(view);
    if (view.cursor_row != 0) {
        view.current = view.current->prev;
        --view.cursor_row;
        put_cursor_on_new_line(view, repainted, RowStep::up);
    } else {
        scroll_backward_line(editor.screen, view); // paints the new line as the current one
    }
    return Outcome::done;
}

Outcome next_window_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.last_on_screen != view.tail)
        forward_window(editor.screen, view);
    return Outcome::done;
}

Outcome previous_window_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.first_on_screen != view.head)
        backward_window(editor.screen, view);
    return Outcome::done;
}

Outcome next_half_window_command(Editor& editor) {
    DirView& view = top_view(editor);
    // This test also ensures that a line follows last_on_screen, which forward_half_window relies
    // on.
    if (view.last_on_screen != view.tail)
        forward_half_window(editor.screen, view, view.cursor_row);
    return Outcome::done;
}

Outcome previous_half_window_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.first_on_screen != view.head)
        backward_half_window(editor.screen, view, view.cursor_row);
    return Outcome::done;
}

Outcome first_line_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.current != view.head)
        go_to_first_line(editor.screen, view);
    return Outcome::done;
}

Outcome last_line_command(Editor& editor) {
    DirView& view = top_view(editor);
    if (view.current != view.tail)
        go_to_last_line(editor.screen, view);
    return Outcome::done;
}

Outcome tell_position_command(Editor& editor) {
    const DirView& view = top_view(editor);
    int position = line_number(view, view.current) + 1;
    char text[128];
    std::snprintf(text, sizeof text, "line %d of %d", position, static_cast<int>(view.line_count));
    // Each addition starts at the terminating null and gets only the room left, so a long text is
    // cut short rather than written past the buffer.
    if (is_filtered(view))
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " (%d in all)",
                      static_cast<int>(every_line(view).size()));
    if (int tagged = tagged_count(view))
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), ", %d tagged",
                      tagged);
    std::string order = order_description(view.listed_order);
    if (!order.empty())
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), ", %s",
                      order.c_str());
    show_message(text);
    return Outcome::cursor_away;
}
