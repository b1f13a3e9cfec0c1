#include "commands/help.h"

#include <cstdio>

#include "commands/navigation.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/prompt.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

const char* const help_lines[] = {
    " CURSOR MOVEMENT COMMANDS:",
    "",
    "    ?  H               Display this help.",
    "    q                  Back up directory tree if possible, else quit.",
    "    Q                  Exit immediately.",
    "    j  n  ^N  SPC  CR  Forward  one line.",
    "    DOWN_ARROW_KEY             \"        .",
    "    k  p  ^P  ^Y       Backward one line.",
    "    UP_ARROW_KEY               \"        .",
    "    ^F  ^V             Forward  one window.",
    "    b  ^B  ESC-V       Backward one window.",
    "    ^D                 Forward  one half-window.",
    "    ^U                 Backward one half-window.",
    "    <                  Go to first line of listing.",
    "    >                  Go to last line of listing.",
    "    =  ^G              Tell which line of how many is current.",
    "    /                  Search forward for string.",
    "    \\                  Search backward for string.",
    "",
    " COMMANDS WHICH OPERATE ON THE CURRENT FILE:",
    "",
    "    c                  Copy current file - prompts for destination file.",
    "    d                  Delete current file - prompts for affirmation.",
    "    e  f               Edit the current file with $EDITOR (default `vi').",
    "                       or the current directory with `folva'.",
    "    RIGHT_ARROW_KEY    Edit the current directory; else ring the bell.",
    "    LEFT_ARROW_KEY     Back up directory tree if possible, else ring.",
    "    m  v               View current file with $PAGER (default `more').",
    "    r                  Rename current file.",
    "    C                  Compress current file.",
    "    E                  Prompt for and edit a directory.",
    "    G                  Change the group of the current file.",
    "    L                  Link current file to another file.",
    "    M                  Change the mode of the current file.",
    "    P                  Print current file with $FOLVAPRT (default `print').",
    "    O                  Prompt for a new sorting order (a, c, t, or u).",
    "    R  g               Rereads the current directory and updates the display.",
    "    U                  Uncompress current file.",
    "",
    " MISCELLANEOUS COMMANDS:",
    "",
    "    !                  starts up a shell.",
    "    ! cmd              executes a shell command - prompts for command.",
    "                       A `%' in \"cmd\" is replaced by the current",
    "                       filename before execution.",
    "    !!                 reexecutes previous shell command.",
    "    ![                 reexecutes previous shell command, reexpanding",
    "                       any `%' to the now current file name.",
    "    ^L                 Repaint screen.",
    "    ^G  ^C             Abort from a prompt.",
    "    ^A  ^E             Go to the start / end of the answer at a prompt",
    "                       (so do HOME and END; the arrows move within it).",
    "    ^U  ^W             Rub out the whole answer / the word before the",
    "                       cursor at a prompt; DEL the character under it.",
    "    CR                 Signifies end-of-response when in a prompt.",
    "    V                  Print out version string.",
};
const int help_line_count = sizeof help_lines / sizeof help_lines[0];

namespace {

void show_page(int top) {
    int page = rows - 2;
    home_cursor();
    int i = 0;
    for (; i < page && top + i < help_line_count; ++i) {
        clear_to_eol();
        paint_line(help_lines[top + i]);
    }
    clear_listing_rows_from(i);
    cursor_to_last_row();
    clear_to_eol();
    if (help_line_count <= top + page)
        write_message_text("Backspace scrolls backward.  Other keys quit.");
    else if (top == 0)
        write_message_text("Space scrolls forward.  Other keys quit.");
    else
        write_message_text("Space forward, Backspace backward.  Other keys quit.");
    std::fflush(stdout);
}

} // namespace

void show_help(DirView& view) {
    int top = 0;
    show_title("----- HELP", nullptr);
    // The same page from its first line, as many lines as the new height holds.
    RepaintOnWindowChange again(
        [&top] {
            show_title(nullptr, nullptr);
            show_page(top);
        },
        Covers::whole_screen);
    for (;;) {
        show_page(top);
        int key = read_whole_key();
        if (key == KEY_NONE)
            continue;
        end_on_interrupt_character(key);
        int page = rows - 2;
        if (key == ' ' && top + page < help_line_count)
            top += page;
        else if (key != ' ' && is_backspace_key(key, true) && top > 0)
            top -= page;
        else
            break;
    }
    show_title(title_prefix, view.dir_name);
    redisplay();
}
