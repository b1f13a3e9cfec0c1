// Keys: bytes from the keyboard, with every key sequence a terminal sends
// read whole and turned into one code.
#pragma once

#include <string>
#include <vector>

#include "core/dir_view.h"

// Key values are signed bytes widened to int; these codes stand for whole
// key sequences.
constexpr int KEY_NONE = -1;   // nothing was read (the byte 0xFF is never a key)
constexpr int KEY_ESCAPE = 27; // Esc alone: no other byte came soon after it
constexpr int KEY_DOWN = 300;
constexpr int KEY_UP = 301;
constexpr int KEY_RIGHT = 302;
constexpr int KEY_LEFT = 303;
constexpr int KEY_HOME = 304;
constexpr int KEY_END = 305;
constexpr int KEY_PAGE_UP = 306;
constexpr int KEY_PAGE_DOWN = 307;
constexpr int KEY_DELETE = 308;
constexpr int KEY_UNBOUND = 309;   // a whole sequence that means nothing to folva
constexpr int KEY_CHARACTER = 310; // a character of several bytes (TypedKey)
constexpr int KEY_WAKE = 311;      // no key: the descriptor get_key_or_wake watched is ready

// The key typed as Ctrl and a letter: ctrl('G') is 7.
constexpr int ctrl(char letter) {
    return letter & 0x1f;
}

// The codes one key of the terminal sends.
struct KeySequence {
    std::vector<int> codes;
};

// A key capability's bytes as they are: the terminal library has already
// decoded the entry's escapes, so a caret or a backslash in the string is
// one the terminal sends. None when it is absent, or when it begins with a
// character typed as itself (no key a terminal sends, and it would take that
// character's key away).
KeySequence key_sequence(const char* cap);

// Turns bytes into keys. The terminal's own key strings come first; after
// them an escape followed by '[' or 'O' starts a sequence of the standard
// form (parameters and intermediates up to one final byte), read whole, and
// an escape followed by ']' or 'P' a control string up to BEL or ESC '\'
// (a terminal's answer to a query). An escape followed by anything else is a
// key by itself, and so is every other byte.
struct KeyDecoder {
    struct Binding {
        KeySequence sequence;
        int code;
    };
    std::vector<Binding> bindings; // in order of precedence
    std::vector<int> pending;      // read but not yet decoded, oldest first
};

// Binds a capability of use (see key_sequence) to code.
void add_binding(KeyDecoder& decoder, const char* cap, int code);
// Binds a capability only when it is of use and longer than one byte:
// a single byte keeps its meaning as a key of its own.
void add_sequence_binding(KeyDecoder& decoder, const char* cap, int code);
// The next key; read_byte gives the next key value from the keyboard or
// KEY_NONE. KEY_NONE is passed on only before a key has begun. An escape is
// a key by itself when byte_follows (if given) says no other byte comes
// soon after it: terminals send their sequences at once, people type slower.
int decode_key(KeyDecoder& decoder, int (*read_byte)(), bool (*byte_follows)() = nullptr);

// One key value (a signed character) from the keyboard; 1 when delivered,
// -1 for the byte 0xFF, which is never a key. The readers of whole keys
// below mark the directory watches (mark_changes_seen) once the key is
// whole: every change seen before it was read came before its command.
int read_raw_key(char* out);
int read_key();

// The next whole key from the terminal's keyboard, or KEY_NONE when nothing
// was read (the caller may repaint and read again). Prompts, questions and
// the help screen read keys here, so that no part of a sequence is ever
// taken for a key of its own. Alt with a key (an escape and the key, sent
// together) is one key of no use, KEY_UNBOUND.
int read_whole_key();

// A key at a prompt: a character typed, its bytes whole in the locale's
// encoding (code is the byte for a one-byte character, KEY_CHARACTER for a
// longer one), or a key with no text (code only; text empty). Bytes that are
// no character in the locale come as KEY_UNBOUND.
struct TypedKey {
    int code;
    std::string text;
};
TypedKey read_typed_key();

// Whether an interrupt key (Ctrl-C) was typed since keys were last read,
// without waiting: for work that the user may stop between its steps. The
// other keys typed meanwhile are kept, in order, for the next reads.
bool interrupt_typed();

// The next command code; clears a message left on the message row first.
int get_key(const DirView& view);
// The same, or KEY_WAKE when wake_fd became readable while no key was typed
// and a quarter of a second has passed since then with no key typed: a
// burst of events on it comes as one wake. The message row stays.
int get_key_or_wake(const DirView& view, int wake_fd);

// Whether a key is the terminal's backspace: Ctrl-H, the terminal's erase
// character, or, when asked, its backspace string when that is one character.
bool is_backspace_key(int key, bool accept_bc);
