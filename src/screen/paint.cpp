#include "screen/paint.h"

#include <termcap.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text_columns.h"
#include "listing/name_colours.h"
#include "screen/line_looks.h"
#include "screen/row_form.h"
#include "screen/terminal.h"

char* last_title = nullptr;
bool fresh_screen = true;

namespace {

// What the last title was built from, to build it again at a new width.
struct TitleSource {
    std::string prefix, name, after;
    bool has_prefix = false, has_name = false;
    int width = 0; // the columns last_title was built for
};
TitleSource title_source;

// The title at the screen's width: built again after the width changed.
void fit_title() {
    if (last_title == nullptr || title_source.width == screen_layout.columns)
        return;
    delete[] last_title;
    last_title = build_title(title_source.has_prefix ? title_source.prefix.c_str() : nullptr,
                             title_source.has_name ? title_source.name.c_str() : nullptr,
                             title_source.after.c_str());
    title_source.width = screen_layout.columns;
}

} // namespace

bool is_long(const ShownLine& line) {
    return line.width > screen_layout.columns;
}

namespace {

void write_chars(const char* text, int length) {
    std::fwrite(text, 1, length, stdout);
}

// What shows a tagged name apart: standout, else reverse video; none on a
// terminal with neither.
const char* standout_start() {
    return so != nullptr && se != nullptr ? so : mr != nullptr && me != nullptr ? mr : nullptr;
}
const char* standout_end() {
    return so != nullptr && se != nullptr ? se : me;
}

// How a column looks besides its character.
struct Look {
    bool standout = false, underline = false;
    int colour = 0;
    bool operator==(const Look&) const = default;
};

Look look_at(const RowForm& row, int column) {
    return {row.stands_out(column) && standout_start() != nullptr, row.underlined(column),
            row.colour_at(column)};
}

// From one look to the next. What is to end ends first, all of it: the end
// of one may end the others too (a colour's end resets everything on most
// terminals). A colour's code may reset too ("00;36"): standout and
// underline follow it.
void change_look(Look now, const Look& wanted) {
    if (now == wanted)
        return;
    bool ending = (now.colour != 0 && now.colour != wanted.colour) ||
                  (now.standout && !wanted.standout) || (now.underline && !wanted.underline);
    if (ending) {
        if (now.colour != 0)
            std::fputs(colour_end().c_str(), stdout);
        if (now.standout)
            send_cap(standout_end());
        if (now.underline)
            send_cap(underline_end());
        now = Look{};
    }
    bool colour_sent = wanted.colour != 0 && wanted.colour != now.colour;
    if (colour_sent)
        std::fputs(colour_start(wanted.colour).c_str(), stdout);
    if (wanted.standout && (colour_sent || !now.standout))
        send_cap(standout_start());
    if (wanted.underline && (colour_sent || !now.underline))
        send_cap(underline_start());
}

// Writes the row's columns from..to-1, each in its look, and leaves the
// terminal plain: the cursor never moves while anything is on.
void write_columns(const RowForm& row, int from, int to) {
    if (!row.has_marks()) {
        write_chars(row.at(from), row.bytes_between(from, to));
        return;
    }
    Look now;
    for (int column = from; column < to;) {
        Look wanted = look_at(row, column);
        int end = column + 1;
        while (end < to && look_at(row, end) == wanted)
            ++end;
        change_look(now, wanted);
        write_chars(row.at(column), row.bytes_between(column, end));
        now = wanted;
        column = end;
    }
    change_look(now, Look{});
}

// A tagged line on a terminal that cannot show its name apart: a '*' in
// place of the mode field's first character, when the row starts with it.
RowForm fit_standout(RowForm row, bool starts_with_mode) {
    if (!row.has_standout() || standout_start() != nullptr)
        return row;
    row.standout_from = row.standout_to = 0;
    if (starts_with_mode && row.width() > 0 && row.bytes_between(0, 1) == 1)
        row.bytes[0] = '*';
    return row;
}

void next_row() {
    send_cap(cr);
    send_cap(do_);
}

// Writes a row's form at the cursor and leaves the cursor at the start of the next row.
void paint_row(const RowForm& form) {
    write_columns(form, 0, form.width());
    // A terminal that wraps by itself is on the next row already.
    if (form.width() < screen_layout.columns || !am || xn)
        next_row();
}

} // namespace

void paint_line(const char* text, int length) {
    if (length == 0)
        length = static_cast<int>(std::strlen(text));
    paint_row(cut_row(text, length, screen_layout.columns));
}

void paint_line(const ShownLine& line) {
    paint_row(fit_standout(listing_row(line, screen_layout.columns), true));
}

namespace {

// What a cursor motion to (col, row) costs in bytes.
int motion_cost(int col, int row) {
    return cm ? static_cast<int>(std::strlen(
                    tgoto(cm, col < screen_layout.columns ? col : screen_layout.columns - 1, row)))
              : 0;
}

// A stretch of a row to write: new columns from `from` up to `to`.
struct Run {
    int from, to;
};

// The stretches of b that differ from a, where a short stretch that is the
// same in both is written again when that is cheaper than moving past it.
// A stretch holds whole characters: both halves of a wide one.
std::vector<Run> differing_runs(const RowForm& a, const RowForm& b, int row) {
    int n = a.width() < b.width() ? a.width() : b.width();
    std::vector<Run> runs;
    for (int i = 0; i < n; ++i) {
        if (same_column(a, b, i))
            continue;
        int from = i > 0 && b.is_right_half(i) ? i - 1 : i;
        int to = i + 1 < b.width() && b.is_right_half(i + 1) ? i + 2 : i + 1;
        int gap = runs.empty() ? -1 : from - runs.back().to;
        if (gap <= 0 && !runs.empty())
            runs.back().to = to;
        else if (gap > 0 && b.bytes_between(runs.back().to, from) <= motion_cost(from, row))
            runs.back().to = to;
        else
            runs.push_back({from, to});
        i = to - 1;
    }
    if (b.width() > n) {
        int from = runs.empty() || runs.back().to <= n ? n : runs.back().to;
        if (!runs.empty() && runs.back().to >= n)
            runs.back().to = b.width();
        else if (!runs.empty() && b.bytes_between(runs.back().to, from) <= motion_cost(from, row))
            runs.back().to = b.width();
        else
            runs.push_back({from, b.width()});
    }
    return runs;
}

int cap_length(const char* cap) {
    return cap ? static_cast<int>(std::strlen(cap)) : 0;
}

// How the cursor gets to where the first write of a row starts.
struct Approach {
    enum How { absolute, stay, down, next_row_start } how;
    int start; // the column writing starts at: before the target when the
               // characters on the way are written again instead of moving
    int cost;
};

// The cheapest approach to (col, row) from where the cursor is known to
// stand (at_col, at_row; -1 when not known). Characters before col are the
// same in the old and new row b, so writing them again is a way of moving.
Approach approach(const RowForm& b, int col, int row, int at_col, int at_row) {
    Approach best{Approach::absolute, col, motion_cost(col, row)};
    if (at_col < 0)
        return best;
    // Past the last column (see end_column) only a return and a line feed
    // are sure to go where they should.
    bool at_end = at_col >= screen_layout.columns;
    if (!at_end && at_row == row && at_col <= col && !(at_col < col && b.is_right_half(at_col)) &&
        b.bytes_between(at_col, col) < best.cost)
        best = {Approach::stay, at_col, b.bytes_between(at_col, col)};
    if (at_row == row - 1 && do_ != nullptr) {
        if (!at_end && at_col == col && cap_length(do_) < best.cost)
            best = {Approach::down, col, cap_length(do_)};
        int restart = cap_length(cr) + cap_length(do_) + b.bytes_between(0, col);
        if (cr != nullptr && restart < best.cost)
            best = {Approach::next_row_start, 0, restart};
    }
    return best;
}

void take(const Approach& way, int col, int row) {
    switch (way.how) {
    case Approach::absolute:
        move_cursor(col, row);
        break;
    case Approach::stay:
        break;
    case Approach::down:
        send_cap(do_);
        break;
    case Approach::next_row_start:
        send_cap(cr);
        send_cap(do_);
        break;
    }
}

// Row `row` shows a; afterwards it shows b. See update_line.
int update_row(const RowForm& a, const RowForm& b, int row, int at_col, int at_row) {
    if (a.bytes == b.bytes && same_marks(a, b))
        return -1;
    int a_width = a.width();
    int b_width = b.width();
    int n = a_width < b_width ? a_width : b_width;
    int clear_cost = cap_length(ce);
    auto write_from = [&](const Approach& way, int col, int to) {
        take(way, col, row);
        write_columns(b, way.start, to);
    };
    // Where the cursor ends. After the last column it is on the next row
    // already where the terminal wraps at once; otherwise it waits there.
    auto end_column = [](int col) { return col < screen_layout.columns || !am || xn ? col : -1; };
    if (os) {
        // Writing over a character would not erase it: clear, then write.
        int first = 0;
        while (first < n && same_column(a, b, first))
            ++first;
        if (first < b_width && first > 0 && b.is_right_half(first))
            --first;
        move_cursor(first, row);
        clear_to_eol();
        write_columns(b, first, b_width);
        return end_column(b_width);
    }
    std::vector<Run> runs = differing_runs(a, b, row);
    bool shorter = b_width < a_width;
    // How the first write is reached: the first changed stretch, or where
    // the row is cut short when nothing else changes.
    Approach first = approach(b, runs.empty() ? n : runs[0].from, row, at_col, at_row);
    int cost = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        cost += (i == 0 ? first.cost : motion_cost(runs[i].from, row)) +
                b.bytes_between(runs[i].from, runs[i].to);
    int end_of_runs = runs.empty() ? -1 : runs.back().to;
    if (shorter)
        cost += clear_cost + (runs.empty()       ? first.cost
                              : end_of_runs >= n ? 0
                                                 : motion_cost(n, row));
    Approach from_start = approach(b, 0, row, at_col, at_row);
    int rewrite_cost = from_start.cost + b.bytes_between(0, b_width) + (shorter ? clear_cost : 0);
    if (rewrite_cost < cost) {
        write_from(from_start, 0, b_width);
        if (shorter)
            clear_to_eol();
        return end_column(b_width);
    }
    int end = -1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        write_from(i == 0 ? first : Approach{Approach::absolute, run.from, 0}, run.from, run.to);
        end = run.to;
    }
    if (shorter) {
        if (runs.empty())
            write_from(first, n, n);
        else if (end_of_runs < n)
            move_cursor(n, row);
        clear_to_eol();
        end = end_of_runs > n ? end_of_runs : n;
    }
    return end_column(end);
}

} // namespace

int update_line(const char* old_text, int old_length, const char* new_text, int new_length, int row,
                int at_col, int at_row) {
    if (old_length == new_length && std::memcmp(old_text, new_text, old_length) == 0)
        return -1;
    return update_row(listing_row(shown_line_of_text(old_text, old_length), screen_layout.columns),
                      listing_row(shown_line_of_text(new_text, new_length), screen_layout.columns),
                      row, at_col, at_row);
}

namespace {

// Where the end of text that fits in room columns begins.
int tail_fitting(const char* text, int length, int room) {
    int from = 0;
    while (from < length && text_width(text + from, length - from) > room)
        from += next_text_char(text + from, length - from).bytes;
    return from;
}

} // namespace

char* build_title(const char* prefix, const char* name, const char* after) {
    RowForm row;
    int prefix_length = prefix ? static_cast<int>(std::strlen(prefix)) : 0;
    if (text_width(prefix ? prefix : "", prefix_length) >= screen_layout.columns) {
        row = cut_row(prefix, prefix_length, screen_layout.columns);
    } else {
        append_text(row, prefix ? prefix : "", prefix_length, screen_layout.columns);
        const char* text = name ? name : "";
        int name_length = static_cast<int>(std::strlen(text));
        const char* tail = after ? after : "";
        int tail_length = static_cast<int>(std::strlen(tail));
        int name_width = text_width(text, name_length);
        int tail_width = text_width(tail, tail_length);
        if (row.width() + name_width + tail_width <= screen_layout.columns - 1) {
            append_text(row, text, name_length, screen_layout.columns - 1);
            append_text(row, tail, tail_length, screen_layout.columns - 1);
            append_ascii(row, ' ');
            while (row.width() < screen_layout.columns)
                append_ascii(row, '-');
        } else {
            // The end of a directory's name tells it apart from its
            // neighbours: the start goes, marked by '!', and the last
            // column stays blank. What follows the name takes at most half
            // the room, cut at its end, so that the name's end stays.
            int room = screen_layout.columns - 1 - row.width();
            int tail_room = std::min(tail_width, room / 2);
            if (name_width + tail_room <= room) {
                append_text(row, text, name_length, screen_layout.columns - 1);
            } else {
                append_ascii(row, '!');
                int from = tail_fitting(text, name_length, room - tail_room - 1);
                append_text(row, text + from, name_length - from, screen_layout.columns - 1);
            }
            append_text(row, tail, tail_length, screen_layout.columns - 1);
            pad_to(row, screen_layout.columns);
        }
    }
    char* line = new char[row.bytes.size() + 1];
    std::memcpy(line, row.bytes.c_str(), row.bytes.size() + 1);
    return line;
}

void show_title(const char* prefix, const char* name, const char* after) {
    move_cursor(0, screen_layout.title_row);
    send_cap(mr);
    if (prefix == nullptr && name == nullptr) {
        fit_title();
        if (last_title)
            std::fputs(last_title, stdout);
    } else {
        fit_title(); // the row on the screen is the last title at its width
        char* line = build_title(prefix, name, after);
        title_source = {prefix ? prefix : "", name ? name : "", after ? after : "",
                        prefix != nullptr,    name != nullptr,  screen_layout.columns};
        if (last_title) {
            int old_length = static_cast<int>(std::strlen(last_title));
            int new_length = static_cast<int>(std::strlen(line));
            update_row(cut_row(last_title, old_length, screen_layout.columns),
                       cut_row(line, new_length, screen_layout.columns), screen_layout.title_row,
                       -1, -1);
            delete[] last_title;
        } else {
            std::fputs(line, stdout);
        }
        last_title = line;
    }
    send_cap(me);
}

void clear_listing_rows_from(int from) {
    move_cursor(0, from);
    for (int row = from; row <= screen_layout.lowest_listing_row; ++row) {
        clear_to_eol();
        send_cap(do_);
    }
}

void fit_view_to_screen(DirView& view) {
    if (view.first_on_screen == nullptr)
        return;
    int lowest = screen_layout.lowest_listing_row;
    // The current line keeps its row while it fits, else takes the lowest.
    for (; view.cursor_row > lowest; --view.cursor_row)
        view.first_on_screen = view.first_on_screen->next;
    LineNode* last = view.first_on_screen;
    for (int row = 0; row < lowest && last->next; ++row)
        last = last->next;
    view.last_on_screen = last;
}

void redisplay(DirView& view) {
    // The window may have changed since this view was last shown.
    fit_view_to_screen(view);
    fit_title();
    home_cursor();
    int row = 0;
    bool current_painted = false;
    for (LineNode* line = view.first_on_screen; line && row < screen_layout.listing_rows;
         line = line->next, ++row) {
        clear_to_eol();
        // The current line at once as it is shown: shifted when long.
        ShownLine shown = shown_line(view, *line);
        paint_listing_row(shown, line == view.current);
        if (line == view.current) {
            view.cursor_col = static_cast<int16_t>(shown_name_column(shown));
            current_painted = true;
        }
    }
    clear_listing_rows_from(row);
    move_cursor(0, screen_layout.title_row);
    clear_to_eol();
    show_title(nullptr, nullptr);
    cursor_to_last_row();
    clear_to_eol();
    if (!current_painted)
        view.cursor_col = static_cast<int16_t>(shown_name_column(shown_line(view, *view.current)));
    restore_cursor(view);
    std::fflush(stdout);
}

namespace {

// paint_view painted the view's first line underlined as the current one:
// the cursor_to_current that follows has only the cursor to place.
const DirView* first_line_underlined = nullptr;

} // namespace

ShownLine paint_view(DirView& view) {
    first_line_underlined = nullptr;
    view.first_on_screen = view.current = view.head;
    home_cursor();
    int row = 0;
    LineNode* line = view.head;
    LineNode* last_painted = nullptr;
    ShownLine first;
    for (; line && row < screen_layout.listing_rows; line = line->next, ++row) {
        if (!fresh_screen)
            clear_to_eol();
        ShownLine shown = shown_line(view, *line);
        if (line == view.head && underline_current_line() && !is_long(shown)) {
            paint_listing_row(shown, true);
            first_line_underlined = &view;
        } else {
            paint_line(shown);
        }
        if (line == view.head)
            first = shown;
        last_painted = line;
    }
    view.last_on_screen = line ? last_painted : view.tail;
    if (!fresh_screen)
        clear_listing_rows_from(row);
    fresh_screen = false;
    return first;
}

int lines_on_screen(const DirView& view) {
    int count = 1;
    for (LineNode* line = view.first_on_screen; line != view.last_on_screen; line = line->next)
        ++count;
    return count;
}

namespace {

// The current line's row underlined across its width, when it is to be.
RowForm underlined_as_current(RowForm row) {
    if (underline_current_line())
        row.underline_to = row.width();
    return row;
}

} // namespace

bool shows_apart(const ShownLine& current) {
    return is_long(current) || underline_current_line();
}

void shift_current_line(DirView& view, const ShownLine& current) {
    move_cursor(0, view.cursor_row);
    clear_to_eol();
    paint_row(underlined_as_current(shifted_row(current, screen_layout.columns)));
    view.cursor_col = static_cast<int16_t>(shifted_name_column(current, screen_layout.columns));
    move_cursor(view.cursor_col, view.cursor_row);
}

namespace {

RowForm row_as_shown(const ShownLine& line, bool as_current) {
    if (as_current && is_long(line))
        return underlined_as_current(fit_standout(shifted_row(line, screen_layout.columns), false));
    RowForm row = fit_standout(listing_row(line, screen_layout.columns), true);
    return as_current ? underlined_as_current(row) : row;
}

} // namespace

void paint_listing_row(const ShownLine& line, bool as_current) {
    paint_row(row_as_shown(line, as_current));
}

int update_listing_row(const ShownLine& old_line, bool old_as_current, const ShownLine& new_line,
                       bool new_as_current, int row, int at_col, int at_row) {
    return update_row(row_as_shown(old_line, old_as_current),
                      row_as_shown(new_line, new_as_current), row, at_col, at_row);
}

int shown_name_column(const ShownLine& current) {
    if (!is_long(current))
        return current.name_column;
    return shifted_name_column(current, screen_layout.columns);
}

void shift_shown_line(DirView& view, const ShownLine& current) {
    if (shows_apart(current))
        update_listing_row(current, false, current, true, view.cursor_row);
    view.cursor_col = static_cast<int16_t>(shown_name_column(current));
    restore_cursor(view);
}

bool unshift_shown_line(DirView& view) {
    ShownLine current = shown_line(view, *view.current);
    if (!shows_apart(current))
        return false;
    update_listing_row(current, true, current, false, view.cursor_row);
    view.cursor_col = static_cast<int16_t>(current.name_column);
    return true;
}

void restore_cursor(const DirView& view) {
    move_cursor(view.cursor_col, view.cursor_row);
}

void finish_command(const DirView& view) {
    restore_cursor(view);
    std::fflush(stdout);
}

void cursor_to_current(DirView& view, const ShownLine& current) {
    view.cursor_col = static_cast<int16_t>(current.name_column);
    bool underlined =
        first_line_underlined == &view && view.cursor_row == 0 && view.current == view.head;
    first_line_underlined = nullptr;
    if (is_long(current))
        shift_current_line(view, current);
    else if (underline_current_line() && !underlined)
        shift_shown_line(view, current);
    else
        restore_cursor(view);
}
