// How text stands on the screen: characters decoded in the user's locale,
// measured in display columns, and shown only in printable form.
//
// Every text that reaches the terminal is measured and shown through here, so
// a name's bytes can never set terminal modes and a cut never falls inside a
// character. Texts are byte strings with a length; they need no NUL.
#pragma once

#include <string>

struct TextChar {
    int bytes;      // bytes the character takes in the text, at least 1
    int width;      // columns it takes on the screen: 0 (combining), 1 or 2
    bool printable; // false: shown as one '?' of width 1
};

// The character that starts text (length >= 1). Control bytes (C0, DEL, and
// C1 0x80-0x9F in single-byte locales), unprintable characters, the marks
// that reverse the direction of text, and bytes invalid in the locale come
// back unprintable: one '?' of one column.
TextChar next_text_char(const char* text, int length);

// Columns the shown form of text takes.
int text_width(const char* text, int length);
int text_width(const char* text); // NUL-terminated

// The byte offset where the first `columns` columns of text end: whole
// characters only, with the zero-width characters that follow the last one.
int bytes_in_columns(const char* text, int length, int columns);

// The byte offset of the start of the character that ends at or just before
// `offset` (0 at the start), for stepping back one character.
int char_start_before(const char* text, int length, int offset);

// The bytes to send to the terminal for text: printable characters as they
// are, every other one as '?'.
void append_shown_text(std::string& out, const char* text, int length);
std::string shown_text(const char* text, int length);
std::string shown_text(const char* text); // NUL-terminated
