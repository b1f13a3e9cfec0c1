#include "screen/paint.h"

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

void update_line(const char* old_text, int old_length, const char* new_text, int new_length,
                 int row) {
    std::string a = displayed_form(old_text, old_length);
    std::string b = displayed_form(new_text, new_length);
    if (a == b)
        return;
    int n = static_cast<int>(a.size() < b.size() ? a.size() : b.size());
    std::vector<char> differs(n);
    int d = 0;
    for (int i = 0; i < n; ++i)
        d += differs[i] = a[i] != b[i];
    int b_length = static_cast<int>(b.size());
    if (d > columns / 2) {
        move_cursor(0, row);
        clear_to_eol();
        write_chars(b.data(), b_length);
        return;
    }
    if (os) {
        // Writing over a character would not erase it: clear, then write.
        int first = n;
        for (int i = 0; i < n; ++i)
            if (differs[i]) {
                first = i;
                break;
            }
        move_cursor(first, row);
        clear_to_eol();
        write_chars(b.data() + first, b_length - first);
        return;
    }
    int written_last = -2;
    for (int i = 0; i < n; ++i) {
        if (!differs[i])
            continue;
        if (i != written_last + 1)
            move_cursor(i, row);
        put_char(b[i]);
        written_last = i;
    }
    if (b_length > static_cast<int>(a.size())) {
        move_cursor(n, row);
        write_chars(b.data() + n, b_length - n);
    } else if (b_length < static_cast<int>(a.size())) {
        move_cursor(n, row);
        clear_to_eol();
    }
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
    // A directory's name may hold control characters: shown as '?'.
    for (; position < columns - 1 && *rest != '\0'; ++rest) {
        unsigned char c = *rest;
        line[position++] = c < 0x20 || c == 0x7f ? '?' : *rest;
    }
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

void cursor_to_current(DirView& view) {
    if (is_long(view.current->line))
        shift_current_line(view);
    else
        restore_cursor(view);
}
