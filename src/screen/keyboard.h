// Keys: one byte at a time from the keyboard, with the terminal's arrow and
// paging keys turned into single codes.
#pragma once

#include <vector>

#include "core/dir_view.h"

constexpr int KEY_DOWN = 300;
constexpr int KEY_UP = 301;

// The codes one key of the terminal sends, decoded from its capability.
struct KeySequence {
    std::vector<int> codes;
};

// Decodes a key capability's backslash and caret escapes; a malformed one is
// a fatal error.
KeySequence parse_key_sequence(const char* cap);

// Turns bytes into command codes: a byte that starts no key sequence is
// returned at once, a whole sequence as its key's code, and a sequence that
// breaks off as the bytes typed, one per call.
struct KeyDecoder {
    struct Binding {
        KeySequence sequence;
        int code;
    };
    std::vector<Binding> bindings; // in order of precedence
    std::vector<int> pending;      // read but not yet returned, oldest first
    std::size_t longest = 0;
};

void add_binding(KeyDecoder& decoder, const char* cap, int code);
// The next code; read_byte gives the next key value from the keyboard.
int decode_key(KeyDecoder& decoder, int (*read_byte)());

// One key value (a signed character) from the keyboard; 1 when delivered,
// -1 for the byte 0xFF, which is never a key.
int read_raw_key(char* out);
int read_key();

// The next command code; clears a message left on the message row first.
int get_key(const DirView& view);
