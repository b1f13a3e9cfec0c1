#include "screen/keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "screen/message.h"
#include "screen/paint.h"
#include "screen/signals.h"
#include "screen/terminal.h"

namespace {

int control_code(char c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 1;
    switch (c) {
    case '[':
        return 27;
    case '\\':
        return 28;
    case ']':
        return 29;
    case '^':
        return 30;
    case '_':
        return 31;
    }
    fatal_error("invalid control sequence for arrow key: ^%c", c);
}

int escaped_code(char c) {
    switch (c) {
    case '"':
        return 34;
    case '\'':
        return 39;
    case 'E':
        return 27;
    case '\\':
        return 92;
    case '^':
        return 94;
    case 'b':
        return 8;
    case 'f':
        return 12;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 'v':
        return 11;
    }
    fatal_error("invalid escape in /etc/termcap for arrow key: \\%c", c);
}

} // namespace

KeySequence parse_key_sequence(const char* cap) {
    KeySequence sequence;
    if (cap == nullptr)
        return sequence;
    for (const char* c = cap; *c != '\0'; ++c) {
        if (*c == '\\')
            sequence.codes.push_back(escaped_code(*++c));
        else if (*c == '^')
            sequence.codes.push_back(control_code(*++c));
        else
            sequence.codes.push_back(static_cast<signed char>(*c));
    }
    return sequence;
}

void add_binding(KeyDecoder& decoder, const char* cap, int code) {
    KeySequence sequence = parse_key_sequence(cap);
    if (sequence.codes.empty())
        return;
    if (sequence.codes.size() > decoder.longest)
        decoder.longest = sequence.codes.size();
    decoder.bindings.push_back({sequence, code});
}

int decode_key(KeyDecoder& decoder, int (*read_byte)()) {
    if (!decoder.pending.empty()) {
        int oldest = decoder.pending.front();
        decoder.pending.erase(decoder.pending.begin());
        return oldest;
    }
    int c = read_byte();
    if (decoder.bindings.empty())
        return c;
    // Keys are matched position by position against the sequences that
    // matched every key so far: Page Up and Page Down differ only inside.
    std::vector<bool> matching(decoder.bindings.size(), true);
    std::size_t i = 0;
    for (;; ++i) {
        bool continues = false;
        for (std::size_t b = 0; b < decoder.bindings.size(); ++b) {
            const auto& codes = decoder.bindings[b].sequence.codes;
            matching[b] = matching[b] && i < codes.size() && codes[i] == c;
            continues = continues || matching[b];
        }
        if (!continues)
            break;
        for (std::size_t b = 0; b < decoder.bindings.size(); ++b) {
            if (matching[b] && i + 1 == decoder.bindings[b].sequence.codes.size()) {
                decoder.pending.clear();
                return decoder.bindings[b].code;
            }
        }
        if (i + 1 == decoder.longest)
            break;
        decoder.pending.push_back(c);
        c = read_byte();
    }
    if (i == 0)
        return c;
    decoder.pending.push_back(c);
    int first = decoder.pending.front();
    decoder.pending.erase(decoder.pending.begin());
    return first;
}

int read_raw_key(char* out) {
    unsigned char byte;
    for (;;) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        terminal_gone(); // end of input or a hard error
    }
    *out = static_cast<char>(byte);
    return byte == 0xFF ? -1 : 1;
}

int read_key() {
    char c;
    while (read_raw_key(&c) != 1) {
    }
    return static_cast<signed char>(c);
}

namespace {

const DirView* keyed_view = nullptr;

// The first key after a message takes the message away, and the cursor goes
// back to the current line before the key is acted on.
int read_key_clearing_message() {
    int c = read_key();
    if (message_shown) {
        cursor_to_last_row();
        clear_to_eol();
        finish_command(*keyed_view);
        message_shown = false;
    }
    return c;
}

KeyDecoder& terminal_keys() {
    static KeyDecoder decoder;
    static bool decoded = false;
    if (!decoded) {
        add_binding(decoder, ku, KEY_UP);
        add_binding(decoder, kd, KEY_DOWN);
        // Home, End, Page Up and Page Down arrive as the keys they stand for.
        add_binding(decoder, kh, '<');
        add_binding(decoder, at7, '>');
        add_binding(decoder, kP, 26);
        add_binding(decoder, kN, 22);
        decoded = true;
    }
    return decoder;
}

} // namespace

int get_key(const DirView& view) {
    keyed_view = &view;
    return decode_key(terminal_keys(), read_key_clearing_message);
}
