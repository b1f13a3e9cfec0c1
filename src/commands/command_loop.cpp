#include "commands/command_loop.h"

#include <cstdio>
#include <cstdlib>

#include "commands/compress.h"
#include "commands/copy_link.h"
#include "commands/delete_rename.h"
#include "commands/edit_view.h"
#include "commands/group_mode_print.h"
#include "commands/help.h"
#include "commands/movement.h"
#include "commands/navigation.h"
#include "commands/search.h"
#include "commands/shell.h"
#include "commands/sort_order.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

const char* const version_text = "Folva Version " FOLVA_VERSION;

namespace {

// The cursor onto the name of the line just made current, one row away: a
// long line is shifted to show its name; otherwise, when the column is the
// same and nothing was repainted, the one-row move (step) is the cheapest.
void put_cursor_on_new_line(DirView& view, bool repainted, const char* step) {
    if (is_long(line_text(view, *view.current))) {
        shift_shown_line(view);
        return;
    }
    int col = name_screen_column(view);
    if (!repainted && col == view.cursor_col && step)
        send_cap(step);
    else
        move_cursor(col, view.cursor_row);
    view.cursor_col = static_cast<int16_t>(col);
}

void forward_one_line(DirView& view) {
    if (view.current == view.tail)
        return;
    bool repainted = unshift_shown_line(view);
    if (view.cursor_row < rows - 3) {
        view.current = view.current->next;
        ++view.cursor_row;
        put_cursor_on_new_line(view, repainted, do_);
    } else {
        scroll_forward_line(view); // paints the new line as the current one
    }
    std::fflush(stdout);
}

void backward_one_line(DirView& view) {
    if (view.current == view.head)
        return;
    bool repainted = unshift_shown_line(view);
    if (view.cursor_row != 0) {
        view.current = view.current->prev;
        --view.cursor_row;
        put_cursor_on_new_line(view, repainted, up);
    } else {
        scroll_backward_line(view); // paints the new line as the current one
    }
    std::fflush(stdout);
}

void show_version(DirView& view) {
    show_message(version_text);
    finish_command(view);
}

// Where the current line is, for a listing longer than the window.
void show_position(DirView& view) {
    int position = 1;
    for (const LineNode* line = view.head; line != view.current; line = line->next)
        ++position;
    char text[64];
    std::snprintf(text, sizeof text, "line %d of %d", position, static_cast<int>(view.line_count));
    show_message(text);
    finish_command(view);
}

void first_line_command(DirView& view) {
    if (view.current != view.head)
        go_to_first_line(view);
}

void last_line_command(DirView& view) {
    if (view.current != view.tail)
        go_to_last_line(view);
}

void backward_window_command(DirView& view) {
    if (view.first_on_screen != view.head)
        backward_window(view);
}

void forward_window_command(DirView& view) {
    if (view.last_on_screen != view.tail)
        forward_window(view);
}

// ESC is a prefix: ESC < and ESC > as < and >, ESC v as b.
void escape_command(DirView& view) {
    switch (get_key(view)) {
    case '<':
        first_line_command(view);
        break;
    case '>':
        last_line_command(view);
        break;
    case 'v':
        backward_window_command(view);
        break;
    default:
        ring_bell();
    }
}

void run_command_for_key(int key, DirView& view) {
    end_on_interrupt_character(key);
    switch (key) {
    case 13:
    case ctrl('N'):
    case ' ':
    case 'j':
    case 'n':
    case KEY_DOWN:
        forward_one_line(view);
        break;
    case ctrl('P'):
    case ctrl('Y'):
    case 'k':
    case 'p':
    case KEY_UP:
        backward_one_line(view);
        break;
    case ctrl('F'):
    case ctrl('V'):
        forward_window_command(view);
        break;
    case ctrl('B'):
    case ctrl('Z'):
    case 'b':
        backward_window_command(view);
        break;
    case ctrl('D'):
        if (view.last_on_screen != view.tail)
            forward_half_window(view, view.cursor_row);
        break;
    case ctrl('U'):
        if (view.first_on_screen != view.head)
            backward_half_window(view, view.cursor_row, true);
        break;
    case '<':
        first_line_command(view);
        break;
    case '>':
        last_line_command(view);
        break;
    case 27:
        escape_command(view);
        break;
    case KEY_RIGHT:
        open_current_directory(view);
        break;
    case KEY_LEFT:
        back_up_or_ring();
        break;
    case '=':
    case ctrl('G'):
        show_position(view);
        break;
    case 'e':
    case 'f':
        edit_current_file(view);
        break;
    case 'm':
    case 'v':
        view_current_file(view);
        break;
    case 'E':
        prompt_edit_directory(view);
        break;
    case '?':
    case 'H':
        show_help(view);
        break;
    case '!':
        shell_command(view);
        break;
    case 'O':
        set_sort_order(view);
        break;
    case 'c':
        copy_command(view);
        break;
    case 'L':
        link_command(view);
        break;
    case 'd':
        delete_command(view);
        break;
    case 'r':
        rename_command(view);
        break;
    case 'C':
        compress_command(view);
        break;
    case 'U':
        uncompress_command(view);
        break;
    case 'G':
        group_command(view);
        break;
    case 'M':
        mode_command(view);
        break;
    case 'P':
        print_command(view);
        break;
    case '/':
        search_forward(view);
        break;
    case '\\':
        search_backward(view);
        break;
    case 'R':
    case 'g':
        reread_directory(view);
        break;
    case 'q':
        back_up();
        break;
    case 'Q':
        reset_terminal();
        std::exit(0);
    case 'V':
        show_version(view);
        break;
    case ctrl('L'):
        repaint_at_current_size();
        break;
    default:
        ring_bell();
    }
}

// The file commands bring the listing up to date themselves. Any other
// program (an editor, a shell command, the print command) may change more
// than the file it was given: what it changed is left for the next look at
// the directory.
bool shows_its_own_changes(int key) {
    switch (key) {
    case 'c':
    case 'L':
    case 'd':
    case 'r':
    case 'C':
    case 'U':
    case 'G':
    case 'M':
        return true;
    }
    return false;
}

} // namespace

void command_loop() {
    // Beneath every prompt, question and help page: the listing.
    RepaintOnWindowChange listing([] { redisplay(); }, Covers::whole_screen);
    for (;;) {
        // Commands may open, re-read or leave a view: always serve the top one.
        DirView& view = *dir_stack->top;
        int key = get_key(view);
        run_command_for_key(key, view);
        if (shows_its_own_changes(key))
            take_own_changes();
    }
}

void edit_directory(const char* name) {
    open_directory(name);
    command_loop();
}
