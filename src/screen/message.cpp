#include "screen/message.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text_columns.h"
#include "screen/terminal.h"

bool message_shown = false;
bool message_kept = false;

void forget_message() {
    message_shown = false;
    message_kept = false;
}

void write_message_text(const char* text) {
    // Never into the last column of the last row, which would scroll the screen.
    int length = static_cast<int>(std::strlen(text));
    int fits =
        screen_layout.columns > 0 ? bytes_in_columns(text, length, screen_layout.columns - 1) : 0;
    std::string shown = shown_text(text, fits);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
}

void show_message(const char* text, const char* arg) {
    cursor_to_last_row();
    clear_to_eol();
    std::string message = text;
    if (arg != nullptr) {
        if (const char* percent = std::strchr(text, '%'))
            message.replace(percent - text, 1, arg);
    }
    write_message_text(message.c_str());
    std::fflush(stdout);
    message_shown = true;
    message_kept = false;
}

void show_kept_message(const char* text) {
    show_message(text);
    message_kept = true;
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    std::string message(std::vsnprintf(nullptr, 0, format, copy), '\0');
    va_end(copy);
    std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
    // Said for the user: which program, never where in it. A name in it is
    // shown, never obeyed.
    message = shown_text(("folva: " + message).c_str());

    clear_screen();
    move_cursor(0, screen_layout.message_row);
    std::fputs(message.c_str(), stdout);
    send_cap(cr);
    send_cap(do_);
    std::fflush(stdout);
    reset_terminal();
    // Leaving cursor-addressing mode may bring back the screen from before
    // folva, without the message: say it again there.
    if (te != nullptr)
        std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}
