#include "screen/paint.h"

#include <termcap.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "listing/line_fields.h"
#include "screen/terminal.h"

char* last_title = nullptr;
bool fresh_screen = true;

int display_length(const String& line) {
    return line.length();
}

bool is_long(const String& line) {
    return display_length(line) > columns;
}

char shown_char(char c) {
    unsigned char byte = c;
    return byte < 0x20 || byte == 0x7f ? '?' : c;
}

namespace {

void write_chars(const char* text, int length) {
    std::fwrite(text, 1, length, stdout);
}

void next_row() {
    send_cap(cr);
    send_cap(do_);
}

// What a row shows for a text: cut to the width, '!' in the last column when cut.
std::string displayed_form(const char* text, int length) {
    if (length <= columns)
        return std::string(text, length);
    std::string shown(text, columns);
    shown[columns - 1] = '!';
    return shown;
}

} // namespace

void paint_line(const char* text, int length) {
    if (length == 0)
        length = static_cast<int>(std::strlen(text));
    if (length < columns) {
        write_chars(text, length);
        next_row();
        return;
    }
    if (length > columns) {
        write_chars(text, columns - 1);
        put_char('!');
    } else {
        write_chars(text, length);
    }
    // A terminal that wraps by itself is on the next row already.
    if (!am || xn)
        next_row();
}

void paint_line(const String& line) {
    paint_line(line.chars(), line.length());
}

namespace {

// What a cursor motion to (col, row) costs in bytes.
int motion_cost(int col, int row) {
    return cm ? static_cast<int>(std::strlen(tgoto(cm, col < columns ? col : columns - 1, row)))
              : 0;
}

// A stretch of a row to write: new characters from `from` up to `to`.
struct Run {
    int from, to;
};

// The stretches of b that differ from a, where a short stretch that is the
// same in both is written again when that is cheaper than moving past it.
std::vector<Run> differing_runs(const std::string& a, const std::string& b, int row) {
    int n = static_cast<int>(a.size() < b.size() ? a.size() : b.size());
    std::vector<Run> runs;
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        int gap = runs.empty() ? -1 : i - runs.back().to;
        if (gap == 0 || (gap > 0 && gap <= motion_cost(i, row)))
            runs.back().to = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    int b_length = static_cast<int>(b.size());
    if (b_length > n) {
        if (!runs.empty() && n - runs.back().to <= motion_cost(n, row))
            runs.back().to = b_length;
        else
            runs.push_back({n, b_length});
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
// same in the old and new text, so writing them again is a way of moving.
Approach approach(int col, int row, int at_col, int at_row) {
    Approach best{Approach::absolute, col, motion_cost(col, row)};
    if (at_col < 0)
        return best;
    // Past the last column (see end_column) only a return and a line feed
    // are sure to go where they should.
    bool at_end = at_col >= columns;
    if (!at_end && at_row == row && at_col <= col && col - at_col < best.cost)
        best = {Approach::stay, at_col, col - at_col};
    if (at_row == row - 1 && do_ != nullptr) {
        if (!at_end && at_col == col && cap_length(do_) < best.cost)
            best = {Approach::down, col, cap_length(do_)};
        int restart = cap_length(cr) + cap_length(do_) + col;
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

} // namespace

int update_line(const char* old_text, int old_length, const char* new_text, int new_length, int row,
                int at_col, int at_row) {
    std::string a = displayed_form(old_text, old_length);
    std::string b = displayed_form(new_text, new_length);
    if (a == b)
        return -1;
    int a_length = static_cast<int>(a.size());
    int b_length = static_cast<int>(b.size());
    int n = a_length < b_length ? a_length : b_length;
    int clear_cost = cap_length(ce);
    auto write_from = [&](const Approach& way, int col, int to) {
        take(way, col, row);
        write_chars(b.data() + way.start, to - way.start);
    };
    // Where the cursor ends. After the last column it is on the next row
    // already where the terminal wraps at once; otherwise it waits there.
    auto end_column = [](int col) { return col < columns || !am || xn ? col : -1; };
    if (os) {
        // Writing over a character would not erase it: clear, then write.
        int first = 0;
        while (first < n && a[first] == b[first])
            ++first;
        move_cursor(first, row);
        clear_to_eol();
        write_chars(b.data() + first, b_length - first);
        return end_column(b_length);
    }
    std::vector<Run> runs = differing_runs(a, b, row);
    bool shorter = b_length < a_length;
    // How the first write is reached: the first changed stretch, or where
    // the row is cut short when nothing else changes.
    Approach first = approach(runs.empty() ? n : runs[0].from, row, at_col, at_row);
    int cost = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        cost += (i == 0 ? first.cost : motion_cost(runs[i].from, row)) + runs[i].to - runs[i].from;
    if (shorter)
        cost += clear_cost + (runs.empty()          ? first.cost
                              : runs.back().to == n ? 0
                                                    : motion_cost(n, row));
    Approach from_start = approach(0, row, at_col, at_row);
    int rewrite_cost = from_start.cost + b_length + (shorter ? clear_cost : 0);
    if (rewrite_cost < cost) {
        write_from(from_start, 0, b_length);
        if (shorter)
            clear_to_eol();
        return end_column(b_length);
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
        else if (runs.back().to != n)
            move_cursor(n, row);
        clear_to_eol();
        end = n;
    }
    return end_column(end);
}

char* build_title(const char* prefix, const char* name) {
    char* line = new char[columns + 1];
    std::memset(line, ' ', columns);
    line[columns] = '\0';
    int p = prefix ? static_cast<int>(std::strlen(prefix)) : 0;
    std::memcpy(line, prefix ? prefix : "", p < columns ? p : columns);
    if (p > columns) {
        line[columns - 1] = '!';
        return line;
    }
    if (p == columns)
        return line;
    const char* rest = name ? name : "";
    int position = p;
    for (; position < columns - 1 && *rest != '\0'; ++rest)
        line[position++] = shown_char(*rest);
    if (*rest == '\0' && position < columns - 1) {
        line[position++] = ' ';
        while (position < columns)
            line[position++] = '-';
    } else {
        line[columns - 1] = *rest != '\0' ? '!' : ' ';
    }
    return line;
}

void show_title(const char* prefix, const char* name) {
    move_cursor(0, rows - 2);
    send_cap(mr);
    if (prefix == nullptr && name == nullptr) {
        if (last_title)
            std::fputs(last_title, stdout);
    } else {
        char* line = build_title(prefix, name);
        if (last_title) {
            update_line(last_title, columns, line, columns, rows - 2);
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
    for (int row = from; row <= rows - 3; ++row) {
        clear_to_eol();
        send_cap(do_);
    }
}

void redisplay() {
    DirView& view = *dir_stack->top;
    home_cursor();
    int row = 0;
    for (LineNode* line = view.first_on_screen; line && row < rows - 2; line = line->next, ++row) {
        clear_to_eol();
        paint_line(line->line);
    }
    clear_listing_rows_from(row);
    move_cursor(0, rows - 2);
    clear_to_eol();
    show_title(nullptr, nullptr);
    cursor_to_last_row();
    clear_to_eol();
    cursor_to_current(view);
    std::fflush(stdout);
}

void paint_view(DirView& view) {
    view.first_on_screen = view.current = view.head;
    home_cursor();
    int row = 0;
    LineNode* line = view.head;
    LineNode* last_painted = nullptr;
    for (; line && row < rows - 2; line = line->next, ++row) {
        if (!fresh_screen)
            clear_to_eol();
        paint_line(line->line);
        last_painted = line;
    }
    view.last_on_screen = line ? last_painted : view.tail;
    if (!fresh_screen)
        clear_listing_rows_from(row);
    fresh_screen = false;
}

int lines_on_screen(const DirView& view) {
    int count = 1;
    for (LineNode* line = view.first_on_screen; line != view.last_on_screen; line = line->next)
        ++count;
    return count;
}

void shift_current_line(DirView& view) {
    const String& line = view.current->line;
    int shift = display_length(line) - columns + 1;
    move_cursor(0, view.cursor_row);
    clear_to_eol();
    paint_line(line.chars() + shift, columns - 1);
    int col = file_name_column(view) - shift;
    view.cursor_col = static_cast<int16_t>(col < 0 ? 0 : col);
    move_cursor(view.cursor_col, view.cursor_row);
}

void unshift_current_line(DirView& view) {
    move_cursor(0, view.cursor_row);
    clear_to_eol();
    paint_line(view.current->line);
    view.cursor_col = static_cast<int16_t>(file_name_column(view));
    move_cursor(view.cursor_col, view.cursor_row);
}

void unshift_if_long(DirView& view) {
    if (is_long(view.current->line))
        unshift_current_line(view);
}

void shift_if_long(DirView& view) {
    if (is_long(view.current->line))
        shift_current_line(view);
}

void restore_cursor(const DirView& view) {
    move_cursor(view.cursor_col, view.cursor_row);
}

void finish_command(const DirView& view) {
    restore_cursor(view);
    std::fflush(stdout);
}

void cursor_to_current(DirView& view) {
    if (is_long(view.current->line))
        shift_current_line(view);
    else
        restore_cursor(view);
}
