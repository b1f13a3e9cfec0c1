#include "screen/keyboard.h"

#include <termcap.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cwchar>

#include "listing/directory_watch.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/signals.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

// The standard forms of the keys folva knows, after the escape: what the
// terminal sends when its entry names another string, or nothing.
struct StandardKey {
    const char* tail;
    int code;
};

constexpr StandardKey standard_keys[] = {
    {"[A", KEY_UP},
    {"OA", KEY_UP},
    {"[B", KEY_DOWN},
    {"OB", KEY_DOWN},
    {"[C", KEY_RIGHT},
    {"OC", KEY_RIGHT},
    {"[D", KEY_LEFT},
    {"OD", KEY_LEFT},
    {"[H", KEY_HOME},
    {"OH", KEY_HOME},
    {"[1~", KEY_HOME},
    {"[7~", KEY_HOME},
    {"[F", KEY_END},
    {"OF", KEY_END},
    {"[4~", KEY_END},
    {"[8~", KEY_END},
    {"[5~", KEY_PAGE_UP},
    {"[6~", KEY_PAGE_DOWN},
    {"[3~", KEY_DELETE},
    // The keypad in application mode (keypad mode turns it on) stands for
    // what is printed on its keys, and its Enter for Return.
    {"OM", 13},
    {"OX", '='},
    {"Oj", '*'},
    {"Ok", '+'},
    {"Ol", ','},
    {"Om", '-'},
    {"On", '.'},
    {"Oo", '/'},
    {"Op", '0'},
    {"Oq", '1'},
    {"Or", '2'},
    {"Os", '3'},
    {"Ot", '4'},
    {"Ou", '5'},
    {"Ov", '6'},
    {"Ow", '7'},
    {"Ox", '8'},
    {"Oy", '9'},
};

constexpr int escape = 27;

bool is_parameter_or_intermediate(int c) {
    return c >= 0x20 && c <= 0x3F;
}

bool is_final(int c) {
    return c >= 0x40 && c <= 0x7E;
}

int standard_code(const std::vector<int>& key) {
    for (const StandardKey& standard : standard_keys) {
        std::size_t i = 0;
        while (standard.tail[i] != '\0' && i + 1 < key.size() && key[i + 1] == standard.tail[i])
            ++i;
        if (standard.tail[i] == '\0' && i + 1 == key.size())
            return standard.code;
    }
    return KEY_UNBOUND;
}

// How the bytes of a key that has begun are read: a terminal sends them
// together, so a pause ends the key (when follows can tell), and an
// interrupted read is simply tried again.
struct ByteSource {
    int (*read)();
    bool (*follows)();
};

// The next byte of a key that has begun, or KEY_NONE when no more come soon:
// a sequence typed by hand, or Alt-[, must not take the next key with it.
int next_byte(KeyDecoder& decoder, ByteSource source) {
    if (!decoder.pending.empty()) {
        int oldest = decoder.pending.front();
        decoder.pending.erase(decoder.pending.begin());
        return oldest;
    }
    if (source.follows != nullptr && !source.follows())
        return KEY_NONE;
    int (*read_byte)() = source.read;
    int c;
    while ((c = read_byte()) == KEY_NONE) {
    }
    return c;
}

// Bytes read beyond the key, from key[from] on, are decoded again later,
// before anything else is read.
void put_back(KeyDecoder& decoder, const std::vector<int>& key, std::size_t from) {
    decoder.pending.insert(decoder.pending.begin(), key.begin() + from, key.end());
}

// Matches the bytes against the terminal's key strings, position by position
// against the strings that matched every byte so far (Page Up and Page Down
// differ only inside). Returns the code of the first string matched whole,
// or KEY_NONE with the bytes read left in key.
int match_binding(KeyDecoder& decoder, ByteSource source, std::vector<int>& key) {
    std::vector<bool> matching(decoder.bindings.size(), true);
    for (std::size_t i = 0;; ++i) {
        if (i == key.size()) {
            int c = next_byte(decoder, source);
            if (c == KEY_NONE)
                return KEY_NONE;
            key.push_back(c);
        }
        bool continues = false;
        for (std::size_t b = 0; b < decoder.bindings.size(); ++b) {
            const auto& codes = decoder.bindings[b].sequence.codes;
            matching[b] = matching[b] && i < codes.size() && codes[i] == key[i];
            if (matching[b] && i + 1 == codes.size())
                return decoder.bindings[b].code;
            continues = continues || matching[b];
        }
        if (!continues)
            return KEY_NONE;
    }
}

// The rest of a sequence begun with an escape and '[' or 'O' (key holds at
// least those two): parameters and intermediates, then one final byte. A
// byte that can be no part of it ends the sequence unread, as a key of its
// own; the console's function keys, escape "[[" and a letter, are one byte
// longer than the form allows. A sequence whose bytes stop coming ends with
// the bytes it has.
int finish_standard_sequence(KeyDecoder& decoder, ByteSource source, std::vector<int>& key) {
    std::size_t i = 2;
    auto byte_at = [&](std::size_t at) {
        while (key.size() <= at) {
            int c = next_byte(decoder, source);
            if (c == KEY_NONE)
                return KEY_NONE;
            key.push_back(c);
        }
        return key[at];
    };
    if (key[1] == '[' && byte_at(2) == '[') {
        if (byte_at(3) != KEY_NONE)
            put_back(decoder, key, is_final(key[3]) ? 4 : 3);
        return KEY_UNBOUND;
    }
    for (;; ++i) {
        int c = byte_at(i);
        if (c == KEY_NONE)
            return KEY_UNBOUND;
        if (is_final(c)) {
            put_back(decoder, key, i + 1);
            key.resize(i + 1);
            return standard_code(key);
        }
        if (!is_parameter_or_intermediate(c)) {
            put_back(decoder, key, i);
            return KEY_UNBOUND;
        }
    }
}

// The rest of a control string begun with an escape and ']' or 'P' (a
// terminal's answer to a query, such as a colour, arriving after the program
// that asked has ended): everything up to BEL or ESC '\\', as one key of no
// use. An escape that starts anything else ends the string before it; a
// string whose bytes stop coming ends with the bytes it has.
int finish_control_string(KeyDecoder& decoder, ByteSource source, std::vector<int>& key) {
    for (;;) {
        int c = next_byte(decoder, source);
        if (c == KEY_NONE || c == 7)
            return KEY_UNBOUND;
        if (c != escape)
            continue;
        int after = next_byte(decoder, source);
        if (after == '\\' || after == KEY_NONE)
            return KEY_UNBOUND;
        key.assign({escape, after});
        put_back(decoder, key, 0);
        return KEY_UNBOUND;
    }
}

} // namespace

KeySequence key_sequence(const char* cap) {
    KeySequence sequence;
    // Such a string would take the character's own key away.
    bool typed_as_itself = cap != nullptr && cap[0] >= 0x20 && cap[0] < 0x7F;
    if (cap == nullptr || typed_as_itself)
        return sequence;
    for (const char* c = cap; *c != '\0'; ++c)
        sequence.codes.push_back(static_cast<signed char>(*c));
    return sequence;
}

void add_binding(KeyDecoder& decoder, const char* cap, int code) {
    KeySequence sequence = key_sequence(cap);
    if (!sequence.codes.empty())
        decoder.bindings.push_back({sequence, code});
}

void add_sequence_binding(KeyDecoder& decoder, const char* cap, int code) {
    KeySequence sequence = key_sequence(cap);
    if (sequence.codes.size() > 1)
        decoder.bindings.push_back({sequence, code});
}

int decode_key(KeyDecoder& decoder, int (*read_byte)(), bool (*byte_follows)()) {
    int first;
    if (decoder.pending.empty()) {
        first = read_byte();
        if (first == KEY_NONE)
            return KEY_NONE;
    } else {
        first = decoder.pending.front();
        decoder.pending.erase(decoder.pending.begin());
    }
    if (first == escape && decoder.pending.empty() && byte_follows != nullptr && !byte_follows())
        return escape;
    ByteSource source{read_byte, byte_follows};
    std::vector<int> key{first};
    int code = match_binding(decoder, source, key);
    if (code != KEY_NONE)
        return code;
    if (key[0] == escape) {
        if (key.size() == 1) {
            int c = next_byte(decoder, source);
            if (c == KEY_NONE)
                return escape;
            key.push_back(c);
        }
        if (key[1] == '[' || key[1] == 'O')
            return finish_standard_sequence(decoder, source, key);
        if (key[1] == ']' || key[1] == 'P') {
            put_back(decoder, key, 2);
            return finish_control_string(decoder, source, key);
        }
    }
    // Not a sequence: the first byte is the key, the others come again.
    put_back(decoder, key, 1);
    return key[0];
}

namespace {

// The sequence wait saw a byte that is not read yet: the bytes of a key
// sequence are read without a wait of their own before each.
bool byte_known_waiting = false;

// A byte was read since the directories' watches were last marked.
bool byte_read_since_mark = false;

void mark_changes_before_key() {
    // Whatever the watches have seen so far came before what the key asks
    // for: no command it starts made it. Marked once a key, when it is whole,
    // rather than once a byte: each mark is a read of the watches.
    if (byte_read_since_mark)
        mark_changes_seen();
    byte_read_since_mark = false;
}

} // namespace

int read_raw_key(char* out) {
    unsigned char byte;
    for (;;) {
        // What was drawn is seen before folva waits: no one else need flush.
        std::fflush(stdout);
        answer_window_changes();
        if (!byte_known_waiting && wait_for_keyboard(STDIN_FILENO, -1) < 0 && errno == EINTR)
            continue; // a change of the window, answered above, or a stop
        // A byte waits, or the terminal is gone; should the wait itself have
        // failed, the read waits instead.
        byte_known_waiting = false;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1 && !window_too_small())
            break;
        if (got == 1 || (got < 0 && errno == EINTR))
            continue;    // a key the notice of a too small window hides, or a signal
        terminal_gone(); // end of input or a hard error
    }
    byte_read_since_mark = true;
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

// How long the bytes of one key sequence may take to follow its escape.
constexpr int sequence_gap_ms = 100;

// A change of the window while the rest of a key is awaited is answered
// at once, and the wait goes on for the time left: a key is never cut in
// two by a resize.
bool byte_follows_soon() {
    if (byte_known_waiting)
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(sequence_gap_ms);
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        int ready = wait_for_keyboard(STDIN_FILENO, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0 || errno != EINTR) {
            byte_known_waiting = ready > 0;
            return byte_known_waiting;
        }
        answer_window_changes();
    }
}

int read_byte_or_none() {
    char c;
    return read_raw_key(&c) == 1 ? static_cast<signed char>(c) : KEY_NONE;
}

// The first key after a message takes the message away, and the cursor goes
// back to the current line before the key is acted on.
int read_key_clearing_message() {
    int c = read_key();
    if (message_shown && !message_kept) {
        cursor_to_last_row();
        clear_to_eol();
        finish_command(*keyed_view);
        message_shown = false;
    }
    return c;
}

// Keys folva has no use for, known by their strings so that none of them
// is ever taken apart into keys that are bound: the function keys, Insert,
// Shift-Tab and the shifted editing keys. (The keypad's own strings, K1 to
// K5 and Enter, are its characters in their standard form.)
constexpr const char* other_key_names[] = {
    "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k;", "F1", "F2", "F3", "F4",
    "F5", "F6", "F7", "F8", "F9", "FA", "FB", "FC", "FD", "FE", "FF", "FG", "FH", "FI", "FJ",
    "FK", "FL", "FM", "FN", "FO", "FP", "FQ", "FR", "FS", "FT", "FU", "FV", "FW", "FX", "FY",
    "FZ", "Fa", "Fb", "Fc", "Fd", "Fe", "Ff", "Fg", "Fh", "Fi", "Fj", "Fk", "Fl", "Fm", "Fn",
    "Fo", "Fp", "Fq", "Fr", "kI", "kB", "@1", "kH", "kA", "kL", "kE", "kS", "kF", "kR", "kT",
    "kt", "ka", "kC", "#2", "#3", "#4", "%i", "*4", "*7", "%c", "%e",
};

KeyDecoder& terminal_keys() {
    static KeyDecoder decoder;
    static bool decoded = false;
    if (!decoded) {
        add_binding(decoder, ku, KEY_UP);
        add_binding(decoder, kd, KEY_DOWN);
        add_binding(decoder, kh, KEY_HOME);
        add_binding(decoder, at7, KEY_END);
        add_binding(decoder, kP, KEY_PAGE_UP);
        add_binding(decoder, kN, KEY_PAGE_DOWN);
        // A one-byte string here would take a control key's own meaning.
        add_sequence_binding(decoder, kr, KEY_RIGHT);
        add_sequence_binding(decoder, kl, KEY_LEFT);
        add_sequence_binding(decoder, kD, KEY_DELETE);
        for (const char* name : other_key_names) {
            // An entry of a terminal without function keys of its own may
            // name the keypad's strings as function keys: they stay the
            // keypad's characters.
            const char* cap = string_capability(name);
            KeySequence sequence = key_sequence(cap);
            if (!sequence.codes.empty() && standard_code(sequence.codes) < KEY_DOWN)
                continue;
            add_sequence_binding(decoder, cap, KEY_UNBOUND);
        }
        decoded = true;
    }
    return decoder;
}

} // namespace

int read_whole_key() {
    KeyDecoder& decoder = terminal_keys();
    int key = decode_key(decoder, read_byte_or_none, byte_follows_soon);
    // An escape with more bytes come with it is Alt and a key, as terminals
    // send them: one key, of no use here, none of it typed or answered.
    if (key == escape && !decoder.pending.empty()) {
        read_typed_key();
        return KEY_UNBOUND;
    }
    mark_changes_before_key();
    return key;
}

namespace {

// A typed key, its watches not marked yet.
TypedKey typed_key_unmarked() {
    int key = read_whole_key();
    if (key == KEY_NONE || key >= KEY_DOWN || (key >= 0 && key < 0x80)) {
        bool printable = key >= 0x20 && key < 0x7F;
        return {key, printable ? std::string(1, static_cast<char>(key)) : std::string()};
    }
    // The first byte of a character of several: the others follow at once.
    TypedKey typed{KEY_CHARACTER, std::string(1, static_cast<char>(key))};
    std::mbstate_t state{};
    for (;;) {
        wchar_t wide;
        std::size_t got = std::mbrtowc(&wide, &typed.text.back(), 1, &state);
        if (got == static_cast<std::size_t>(-1)) {
            if (typed.text.size() > 1) {
                // The byte that broke the character in is a key of its own.
                KeyDecoder& decoder = terminal_keys();
                decoder.pending.insert(decoder.pending.begin(),
                                       static_cast<signed char>(typed.text.back()));
            }
            return {KEY_UNBOUND, std::string()};
        }
        if (got != static_cast<std::size_t>(-2))
            return typed;
        int next = next_byte(terminal_keys(), {read_byte_or_none, byte_follows_soon});
        if (next == KEY_NONE)
            return {KEY_UNBOUND, std::string()}; // a character cut short
        typed.text.push_back(static_cast<char>(next));
    }
}

} // namespace

TypedKey read_typed_key() {
    TypedKey typed = typed_key_unmarked();
    mark_changes_before_key();
    return typed;
}

bool interrupt_typed() {
    KeyDecoder& decoder = terminal_keys();
    bool interrupted = false;
    while (wait_for_keyboard(STDIN_FILENO, 0) > 0) {
        unsigned char byte;
        if (read(STDIN_FILENO, &byte, 1) != 1)
            break;
        int key = static_cast<signed char>(byte);
        if (is_interrupt_key(key))
            interrupted = true;
        else
            decoder.pending.push_back(key);
    }
    return interrupted;
}

int get_key(const DirView& view) {
    keyed_view = &view;
    int key = decode_key(terminal_keys(), read_key_clearing_message, byte_follows_soon);
    mark_changes_before_key();
    return key;
}

namespace {

// How long the events of one burst are gathered before they are acted on.
constexpr auto wake_gap = std::chrono::milliseconds(250);

// Waits for a key or for wake_fd; true when the wake is due, false when a
// byte of a key waits (or the terminal is to be read to find out).
bool wake_due(int wake_fd) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        std::fflush(stdout);
        answer_window_changes();
        if (window_too_small())
            return false; // nothing is painted until the window grows
        int ready = wait_for_keyboard_or(STDIN_FILENO, wake_fd, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 2)
            return false;
        const Clock::time_point due = Clock::now() + wake_gap;
        for (;;) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
            if (left <= 0)
                return true;
            ready = wait_for_keyboard(STDIN_FILENO, static_cast<int>(left));
            if (ready > 0) {
                byte_known_waiting = true;
                return false;
            }
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready < 0) {
                answer_window_changes();
                if (window_too_small())
                    return false;
            }
        }
    }
}

} // namespace

int get_key_or_wake(const DirView& view, int wake_fd) {
    if (wake_fd >= 0 && terminal_keys().pending.empty() && !byte_known_waiting && wake_due(wake_fd))
        return KEY_WAKE;
    return get_key(view);
}

bool is_backspace_key(int key, bool accept_bc) {
    if (key == ctrl('H'))
        return true;
    // A backspace string of several characters is not a key of its own.
    if (accept_bc && BC != nullptr && BC[0] != '\0' && BC[1] == '\0' &&
        key == static_cast<signed char>(BC[0]))
        return true;
    // Most terminals send their erase character, often DEL, for Backspace.
    const struct termios* cooked = saved_terminal_settings();
    return cooked != nullptr && cooked->c_cc[VERASE] != _POSIX_VDISABLE &&
           key == static_cast<signed char>(cooked->c_cc[VERASE]);
}
