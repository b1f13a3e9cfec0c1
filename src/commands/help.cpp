/*
 * Shows the key table's help lines a screenful at a time in place of the listing, then puts the
 * title and listing back once a key that does not scroll is typed. The index of the first line
 * shown ties it together: the key loop moves it, and both the page painter and the window-change
 * callback read it.
 */
#include "commands/help.h"

#include <cstdio>
#include <vector>

#include "commands/key_table.h"
#include "commands/navigation.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

void show_page(const ScreenLayout& screen, int top) {
    const std::vector<const char*>& lines = help_lines();
    const int line_count = static_cast<int>(lines.size());
    const int page = screen.listing_rows;
    home_cursor();
    int i = 0;
    for (; i < page && top + i < line_count; ++i) {
        clear_to_eol();
        paint_line(lines[top + i]);
    }
    // i is now the number of rows painted. With 60 lines, 22 rows and top 44 it is 16, and the
    // rows below still hold the page before.
    clear_listing_rows_from(i);
    cursor_to_last_row();
    clear_to_eol();
    if (line_count <= top + page)
        write_message_text("Backspace scrolls backward.  Other keys quit.");
    else if (top == 0)
        write_message_text("Space scrolls forward.  Other keys quit.");
    else
        write_message_text("Space forward, Backspace backward.  Other keys quit.");
}

} // namespace

Outcome show_help(Editor& editor) {
    const ScreenLayout& screen = editor.screen;
    const int line_count = static_cast<int>(help_lines().size());
    int top = 0;
    show_title("----- HELP", nullptr);
    // The same page from its first line, as many lines as the new height holds.
    RepaintOnWindowChange again(
        [&screen, &top] {
            show_title(nullptr, nullptr);
            show_page(screen, top);
        },
        Covers::whole_screen);
    for (;;) {
        show_page(screen, top);
        int key = read_whole_key();
        if (key == KEY_NONE)
            continue;
        end_on_interrupt_character(key);
        // Taken after the key is read, as the window may have changed height during the wait.
        int page = screen.listing_rows;
        if (key == ' ' && top + page < line_count)
            top += page;
        else if (key != ' ' && is_backspace_key(key, true) && top > 0)
            top -= page;
        else
            break;
    }
    DirView& view = top_view(editor);
    show_title(title_prefix, view.dir_name);
    redisplay(view);
    return Outcome::done;
}
