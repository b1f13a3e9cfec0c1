// The message row (the screen's last row) and the way out on fatal errors.
#pragma once

// Set while a message stands on the message row; the next key clears it.
extern bool message_shown;
// Set while the message is one that keys changing nothing leave standing
// (a search that failed): the command loop clears it, not the next key.
extern bool message_kept;
// The message row was blanked by other means: no key need clear it.
void forget_message();

// Writes text at the cursor on the message row in its printable form, cut
// before the last column.
void write_message_text(const char* text);

// Shows text on the message row, its first '%' replaced by arg when arg is given.
void show_message(const char* text, const char* arg = nullptr);
// The same, kept until a key changes something.
void show_kept_message(const char* text);

// Clears the screen, prints the message after the program's name on the
// last row, gives the terminal back and exits with status 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
