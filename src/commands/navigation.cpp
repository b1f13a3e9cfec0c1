#include "commands/navigation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/command_loop.h"
#include "commands/movement.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

const char* const title_prefix = "----- Folva: ";

namespace {

// The texts given to putenv must outlive the call: each variable keeps the
// entry it set until the next one has replaced it in the environment.
struct EnvironmentEntry {
    const char* variable;
    String entry;
    String previous;
};

void follow_directory(EnvironmentEntry& env, const char* dir_name) {
    if (std::getenv(env.variable) == nullptr)
        return;
    env.entry = String(env.variable) + String("=") + String(dir_name);
    if (putenv(const_cast<char*>(env.entry.chars())) != 0)
        fatal_error("putenv(%s) failed.", dir_name);
    env.previous = env.entry;
}

char* copy_of(const char* text) {
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

LineNode* line_at(DirView& view, int position) {
    LineNode* line = view.head;
    for (int i = 0; line && i < position; ++i)
        line = line->next;
    return line;
}

// The saved file's line, else the line at its old position, else the last.
// Names are compared as listed: both listings escape them alike.
LineNode* line_to_keep(DirView& view, const std::string& name, int position, int& found_at) {
    int index = 0;
    for (LineNode* line = view.head; line; line = line->next, ++index) {
        if (file_name_in(line->line) == name) {
            found_at = index;
            return line;
        }
    }
    if (LineNode* line = line_at(view, position)) {
        found_at = position;
        return line;
    }
    found_at = view.line_count - 1;
    return view.tail;
}

void show_files_read(long files_read, void*) {
    char count[24];
    std::snprintf(count, sizeof count, "%ld", files_read);
    show_message("Reading directory ... %", count);
}

// Reads the directory's listing, saying on the message row that it does,
// and how many files it has read while a long one is read.
DirView* read_directory(char* name) {
    show_message("Reading directory ... ");
    DirView* view = read_listing(name, ListingProgress{show_files_read, nullptr});
    show_message("Reading directory ... done");
    return view;
}

} // namespace

void open_directory(const char* name) {
    static EnvironmentEntry cwd{"CWD", String(), String()};
    static EnvironmentEntry pwd{"PWD", String(), String()};
    if (chdir(name) != 0)
        fatal_error("couldn't chdir() to `%s'", name);
    char* absolute = current_directory();
    if (absolute == nullptr)
        fatal_error("current_directory() failed on `%s'.", name);
    DirView* view = read_directory(absolute);
    if (view == nullptr)
        fatal_error("couldn't read directory `%s'", absolute);
    follow_directory(cwd, absolute);
    follow_directory(pwd, absolute);
    push(*dir_stack, view);
    paint_view(*view);
    show_title(title_prefix, absolute);
    view->cursor_col = static_cast<int16_t>(name_screen_column(*view));
    view->cursor_row = 0;
    cursor_to_current(*view);
    std::fflush(stdout);
}

void edit_directory(const char* name) {
    open_directory(name);
    command_loop();
}

void back_up() {
    static EnvironmentEntry cwd{"CWD", String(), String()};
    static EnvironmentEntry pwd{"PWD", String(), String()};
    if (dir_stack->depth <= 1) {
        reset_terminal();
        std::exit(0);
    }
    delete pop(*dir_stack);
    DirView& view = *dir_stack->top;
    if (chdir(view.dir_name) != 0)
        fatal_error("couldn't chdir() to `%s'", view.dir_name);
    follow_directory(cwd, view.dir_name);
    follow_directory(pwd, view.dir_name);
    show_title(title_prefix, view.dir_name);
    redisplay();
}

void back_up_or_ring() {
    if (dir_stack->depth <= 1) {
        put_char(7);
        std::fflush(stdout);
        return;
    }
    back_up();
}

void reread_directory(DirView& old_view) {
    char* name = copy_of(old_view.dir_name);
    std::string saved_name(file_name_in(old_view.current->line));
    int position = 0;
    for (LineNode* line = old_view.head; line != old_view.current; line = line->next)
        ++position;
    delete pop(*dir_stack);
    DirView* view = read_directory(name);
    if (view == nullptr)
        fatal_error("couldn't read directory `%s'", name);
    push(*dir_stack, view);

    int j = 0;
    view->current = line_to_keep(*view, saved_name, position, j);
    int listing_rows = rows - 2;
    int row = j;
    LineNode* top = view->head;
    if (j >= listing_rows) {
        row = (rows - 1) / 2;
        top = view->current;
        for (int i = 0; i < row; ++i)
            top = top->prev;
    }
    repaint_listing_rows(*view, top);
    place_cursor(*view, row);
    std::fflush(stdout);
}
