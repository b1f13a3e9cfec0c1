#include "commands/listing_update.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands/movement.h"
#include "commands/navigation.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shown_line.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/prompt.h"
#include "screen/scroll.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

// Opens listing row row + 1 and paints the current line there, shifted when
// long, with cursor_col on its name.
void open_row_below(DirView& view, int row) {
    auto paint_current = [&view] {
        ShownLine current = shown_line(view, *view.current);
        paint_listing_row(current, true);
        view.cursor_col = static_cast<int16_t>(shown_name_column(current));
    };
    if (!insert_listing_rows(row + 1, 1, paint_current))
        redisplay(view); // which puts cursor_col on the name
}

// How the current line shows, when a step painted it already.
using PaintedCurrent = std::optional<ShownLine>;

// Paints a line as any other at the cursor; keeps how it shows when it is
// the current one.
void paint_listed(const DirView& view, const LineNode& line, PaintedCurrent& current) {
    ShownLine shown = shown_line(view, line);
    paint_line(shown);
    if (&line == view.current)
        current = shown;
}

void paint_lines(const DirView& view, LineNode* from, LineNode* to, PaintedCurrent& current) {
    for (LineNode* line = from;; line = line->next) {
        paint_listed(view, *line, current);
        if (line == to)
            break;
    }
}

// Rows from row down close up over the current line's row; the list goes on
// below the screen, and its next line comes onto the lowest row.
PaintedCurrent close_up_with_line_below(const ScreenLayout& screen, DirView& view, int row) {
    PaintedCurrent current;
    view.last_on_screen = view.last_on_screen->next;
    remove_current_line(view);
    if (delete_listing_rows(row, 1)) {
        move_cursor(0, screen.lowest_listing_row);
        paint_listed(view, *view.last_on_screen, current);
    } else {
        move_cursor(0, row);
        for (LineNode* line = view.current;; line = line->next) {
            clear_to_eol();
            paint_listed(view, *line, current);
            if (line == view.last_on_screen)
                break;
        }
        show_title(nullptr, nullptr);
    }
    view.cursor_row = static_cast<int16_t>(row);
    return current;
}

// The list ends on the screen below the current line: rows close up.
PaintedCurrent close_up_within_screen(DirView& view, int row) {
    PaintedCurrent current;
    remove_current_line(view);
    if (!delete_listing_rows(row, 1)) {
        clear_rows_from(row);
        move_cursor(0, row);
        paint_lines(view, view.current, view.tail, current);
        show_title(nullptr, nullptr);
    }
    view.cursor_row = static_cast<int16_t>(row);
    return current;
}

// The listing's last line goes; the line before it becomes current.
void drop_last_line(const ScreenLayout& screen, DirView& view, int row) {
    bool alone_on_screen = view.current == view.first_on_screen;
    move_cursor(0, row);
    clear_to_eol();
    if (alone_on_screen) {
        // Bring earlier lines back rather than leave an empty screen. The
        // line is going: with its row and its text blank already, the scroll
        // neither unshifts a long one nor shifts it again.
        view.current = set_line_text(view, view.current, String());
        backward_half_window(screen, view, row);
        row = view.cursor_row;
    }
    remove_current_line(view);
    view.cursor_row = static_cast<int16_t>(row - 1);
}

} // namespace

bool confirm(const DirView& shown, const char* question, const char* arg) {
    RepaintOnWindowChange again([=] { show_message(question, arg); }, Covers::message_row);
    int key;
    do
        show_message(question, arg);
    while ((key = read_whole_key()) == KEY_NONE);
    cursor_to_last_row();
    clear_to_eol();
    forget_message();
    if (is_interrupt_key(key)) {
        show_message("Aborted");
        restore_cursor(shown);
        return false;
    }
    return key == 'y' || key == 'Y';
}

LineNode* find_line(Editor& editor, LineNode* start, const char* pattern, int& row, bool forward) {
    String& remembered = editor.search_pattern;
    if (pattern[0] != '\0')
        remembered = String(pattern);
    else if (remembered.length() == 0)
        return nullptr;
    std::string_view wanted(remembered.chars(), remembered.length());
    for (LineNode* line = start; line != nullptr; line = forward ? line->next : line->prev) {
        if (line_name_holds(*line, wanted))
            return line;
        row += forward ? 1 : -1;
    }
    return nullptr;
}

bool in_view_directory(const DirView& view, const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return true;
    String directory(path);
    directory[static_cast<int32_t>(slash - path)] = '\0';
    // A path just below the root has an empty directory part: the root.
    const char* part = slash == path ? "/" : directory.chars();
    struct stat in_path, shown;
    if (stat(part, &in_path) != 0 || stat(view.dir_name, &shown) != 0)
        return false;
    return in_path.st_dev == shown.st_dev && in_path.st_ino == shown.st_ino;
}

bool insert_file_line(Editor& editor, const char* name, int row) {
    DirView& view = top_view(editor);
    const ScreenLayout& screen = editor.screen;
    const char* base = base_name(name);
    char* text = list_one_file(base, view);
    if (text == nullptr) {
        report_unlisted(base);
        restore_cursor(view);
        return false;
    }
    int n = lines_on_screen(view);
    unshift_shown_line(view);
    view.current = insert_line(view, text);
    if (n == screen.listing_rows && row == screen.lowest_listing_row) {
        view.first_on_screen = view.first_on_screen->next;
        view.last_on_screen = view.current;
        view.cursor_row = static_cast<int16_t>(row);
        scroll_in_current_line(view); // paints it as the current line
        restore_cursor(view);
    } else {
        if (n == screen.listing_rows)
            view.last_on_screen = view.last_on_screen->prev;
        else if (n == row + 1)
            view.last_on_screen = view.current;
        view.cursor_row = static_cast<int16_t>(row + 1);
        open_row_below(view, row); // paints it as the current line
        restore_cursor(view);
    }
    return true;
}

void drop_current_line(Editor& editor, int row) {
    DirView& view = top_view(editor);
    if (view.line_count <= 1) {
        restore_cursor(view);
        return;
    }
    PaintedCurrent current;
    if (view.last_on_screen != view.tail)
        current = close_up_with_line_below(editor.screen, view, row);
    else if (view.current == view.tail)
        drop_last_line(editor.screen, view, row);
    else
        current = close_up_within_screen(view, row);
    cursor_to_current(view, current ? *current : shown_line(view, *view.current));
}

void replace_current_line(DirView& view, char* text) {
    ShownLine old = shown_line(view, *view.current);
    view.current = set_line_text(view, view.current, String::adopt(text));
    ShownLine line = shown_line(view, *view.current);
    bool in_place = !is_long(line) && !is_long(old);
    if (in_place)
        update_listing_row(old, false, line, false, view.cursor_row);
    view.cursor_col = static_cast<int16_t>(line.name_column);
    if (in_place) {
        restore_cursor(view);
    } else if (is_long(line)) {
        shift_current_line(view, line);
    } else {
        move_cursor(0, view.cursor_row);
        clear_to_eol();
        paint_line(line);
        restore_cursor(view);
    }
}

bool relist_unpainted(DirView& view, const char* name) {
    char* text = list_one_file(name, view);
    if (text == nullptr)
        return false;
    view.current = set_line_text(view, view.current, String::adopt(text));
    // One file is listed with its own column widths: the name may move.
    view.cursor_col = static_cast<int16_t>(name_screen_column(view));
    return true;
}

Outcome reread_with_current(Editor& editor, const char* name, const char* message) {
    // The re-read keeps the file of the current line current.
    relist_unpainted(top_view(editor), name);
    reread_directory(editor);
    show_message(message);
    return Outcome::cursor_away;
}

bool relist_current_file(Editor& editor, const char* name, const char* was) {
    DirView& view = top_view(editor);
    if (char* text = list_one_file(name, view)) {
        replace_current_line(view, text);
        return true;
    }
    if (!exists(name) && (was == nullptr || !exists(was)))
        drop_current_line(editor, view.cursor_row);
    report_unlisted(name);
    restore_cursor(view);
    return false;
}

void report_failure(const char* failure, const char* why) {
    std::string message(failure);
    if (why != nullptr && why[0] != '\0')
        message += std::string(": ") + why;
    show_message(message.c_str());
}

void report_failure(const char* failure, int error) {
    report_failure(failure, std::strerror(error));
}

void report_failure(const char* failure, int error, const char* path) {
    if (error != ESTALE) {
        report_failure(failure, error);
        return;
    }
    std::string why = std::string("`") + path + "' changed meanwhile";
    report_failure(failure, why.c_str());
}

void report_unlisted(const char* name) {
    if (exists(name))
        show_message("couldn't list `%'", name);
    else
        show_message("`%' is no longer there", name);
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char* file_operand(const char* name) {
    return std::strcmp(name, "-") == 0 ? "./-" : name;
}

bool exists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

bool is_dot_or_dot_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

const char* prompt_for_name(const DirView& shown, const char* prompt, bool completion) {
    const char* answer = prompt_for(prompt, shown, completion);
    if (answer == nullptr)
        return nullptr;
    if (answer[0] == '\0') {
        show_message("not a valid file name");
        return nullptr;
    }
    return answer[0] == '~' ? expand_home(answer) : answer;
}

bool refused_dot_line(const char* name, const char* refusal) {
    if (!is_dot_or_dot_dot(name))
        return false;
    show_message(refusal);
    return true;
}

Outcome run_name_command(Editor& editor, const NameCommand& command) {
    DirView& view = top_view(editor);
    String name(current_file_name(view));
    if (command.dot_refusal && refused_dot_line(name.chars(), command.dot_refusal))
        return Outcome::cursor_away;
    const char* answer = prompt_for_name(view, command.prompt, command.completion);
    if (answer == nullptr)
        return Outcome::cursor_away;
    String typed(answer); // the answer's storage is the prompt's
    return command.act(editor, name.chars(), typed.chars());
}
