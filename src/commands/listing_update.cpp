#include "commands/listing_update.h"

#include <optional>

#include "commands/failure_report.h"
#include "commands/filter.h"
#include "commands/movement.h"
#include "commands/navigation.h"
#include "commands/paths.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shown_line.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/scroll.h"
#include "screen/terminal.h"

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

// How the current line leaves the rows: out of the listing, or hidden.
using TakeOut = void (*)(DirView& view);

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
PaintedCurrent close_up_with_line_below(const ScreenLayout& screen, DirView& view, int row,
                                        TakeOut take_out) {
    PaintedCurrent current;
    view.last_on_screen = view.last_on_screen->next;
    take_out(view);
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
PaintedCurrent close_up_within_screen(DirView& view, int row, TakeOut take_out) {
    PaintedCurrent current;
    take_out(view);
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
void drop_last_line(const ScreenLayout& screen, DirView& view, int row, TakeOut take_out) {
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
    take_out(view);
    view.cursor_row = static_cast<int16_t>(row - 1);
}

// The current line's row after its text changed from old: in place when
// neither is too long for the screen, else painted again.
void paint_replaced_line(DirView& view, const ShownLine& old) {
    ShownLine line = shown_line(view, *view.current);
    bool in_place = !is_long(line) && !is_long(old);
    if (in_place)
        update_listing_row(old, true, line, true, view.cursor_row);
    view.cursor_col = static_cast<int16_t>(line.name_column);
    if (in_place) {
        restore_cursor(view);
    } else if (is_long(line)) {
        shift_current_line(view, line);
    } else {
        move_cursor(0, view.cursor_row);
        clear_to_eol();
        paint_listing_row(line, true);
        restore_cursor(view);
    }
}

// The current line, at row, off the rows by take_out, those below closing
// up. The last line alone on the screen is taken out of the listing only
// (drop_last_line blanks it to bring earlier lines back).
void close_up_over_current(Editor& editor, int row, TakeOut take_out) {
    DirView& view = top_view(editor);
    PaintedCurrent current;
    if (view.last_on_screen != view.tail)
        current = close_up_with_line_below(editor.screen, view, row, take_out);
    else if (view.current == view.tail)
        drop_last_line(editor.screen, view, row, take_out);
    else
        current = close_up_within_screen(view, row, take_out);
    cursor_to_current(view, current ? *current : shown_line(view, *view.current));
}

} // namespace

bool insert_file_line(Editor& editor, const char* name, int row) {
    DirView& view = top_view(editor);
    const ScreenLayout& screen = editor.screen;
    const char* base = base_name(name);
    FileIdentity listed;
    char* text = list_one_file(base, view, &listed);
    if (text == nullptr) {
        report_unlisted(base);
        restore_cursor(view);
        return false;
    }
    int n = lines_on_screen(view);
    LineNode* added = insert_line(view, text, listed);
    if (added->hidden) {
        // The view's filter hides it: the screen stays as it is.
        restore_cursor(view);
        return true;
    }
    unshift_shown_line(view);
    view.current = added;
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
    if (view.line_count <= 1 && is_filtered(view)) {
        // The only line shown goes: every line shows again, the filter gone.
        remove_line(view, view.current);
        show_lines_anew(editor.screen, view);
        return;
    }
    if (view.line_count <= 1) {
        restore_cursor(view);
        return;
    }
    close_up_over_current(editor, row, remove_current_line);
}

void replace_current_line(DirView& view, char* text, const FileIdentity& listed) {
    ShownLine old = shown_line(view, *view.current);
    view.current = set_line_text(view, view.current, String::adopt(text), listed);
    paint_replaced_line(view, old);
}

bool relist_unpainted(DirView& view, const char* name) {
    FileIdentity listed;
    char* text = list_one_file(name, view, &listed);
    if (text == nullptr)
        return false;
    view.current = set_line_text(view, view.current, String::adopt(text), listed);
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
    FileIdentity listed;
    if (char* text = list_one_file(name, view, &listed)) {
        ShownLine old = shown_line(view, *view.current);
        view.current = set_line_text(view, view.current, String::adopt(text), listed);
        // A name the view's filter hides (a rename to a dotfile's, say)
        // leaves the rows, as a new file of such a name never comes on them.
        if (!filter_hides_current_line(view)) {
            paint_replaced_line(view, old);
        } else if (view.current == view.tail && view.current == view.first_on_screen) {
            // Alone on the screen: earlier lines come back with all the rows.
            hide_current_line(view);
            show_lines_anew(editor.screen, view);
        } else {
            close_up_over_current(editor, view.cursor_row, hide_current_line);
        }
        return true;
    }
    if (!exists(name) && (was == nullptr || !exists(was)))
        drop_current_line(editor, view.cursor_row);
    report_unlisted(name);
    restore_cursor(view);
    return false;
}
