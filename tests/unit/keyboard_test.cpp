#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keyboard.h"

namespace {

std::string typed;
std::size_t typed_at = 0;

int next_typed() {
    EXPECT_LT(typed_at, typed.size()) << "the decoder read past what was typed";
    return static_cast<signed char>(typed[typed_at++]);
}

bool more_typed() {
    return typed_at < typed.size();
}

// Keys as a terminal in keypad mode sends them: the arrows and Home in their
// SS3 form, the paging keys in CSI form, and F1.
KeyDecoder terminal_like() {
    KeyDecoder decoder;
    add_binding(decoder, "\033OA", KEY_UP);
    add_binding(decoder, "\033OB", KEY_DOWN);
    add_binding(decoder, "\033OH", KEY_HOME);
    add_binding(decoder, "\033[5~", KEY_PAGE_UP);
    add_binding(decoder, "\033[6~", KEY_PAGE_DOWN);
    add_sequence_binding(decoder, "\033OC", KEY_RIGHT);
    add_sequence_binding(decoder, "\033OP", KEY_UNBOUND);
    return decoder;
}

std::vector<int> decode_all(KeyDecoder& decoder, const std::string& keys) {
    typed = keys;
    typed_at = 0;
    std::vector<int> codes;
    while (typed_at < typed.size() || !decoder.pending.empty())
        codes.push_back(decode_key(decoder, next_typed, more_typed));
    return codes;
}

} // namespace

TEST(KeyDecoderTest, EveryKeySequenceIsReadWhole) {
    struct Case {
        const char* keys;
        std::vector<int> codes;
    };
    const Case cases[] = {
        // The terminal's own strings, and the standard forms of the same keys.
        {"\033OA\033[A\033OB\033[B", {KEY_UP, KEY_UP, KEY_DOWN, KEY_DOWN}},
        {"\033OC\033[C\033OD\033[D", {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, KEY_LEFT}},
        {"\033OH\033[H\033[1~\033OF\033[4~", {KEY_HOME, KEY_HOME, KEY_HOME, KEY_END, KEY_END}},
        {"\033[5~\033[6~\033[3~", {KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_DELETE}},
        // Keys folva has no use for: function keys, Insert, Shift-Tab, and
        // arrows with Ctrl, Alt or Shift, in either form.
        {"\033OP\033OQ\033[15~\033[24~\033[2~\033[Z",
         {KEY_UNBOUND, KEY_UNBOUND, KEY_UNBOUND, KEY_UNBOUND, KEY_UNBOUND, KEY_UNBOUND}},
        {"\033[1;5C\033[1;3D\033O5C\033[1;2A",
         {KEY_UNBOUND, KEY_UNBOUND, KEY_UNBOUND, KEY_UNBOUND}},
        // The keypad in application mode stands for its characters, Enter
        // for Return.
        {"\033OM\033Op\033Oy\033Oj\033Ok\033Ol\033Om\033On\033Oo\033OX",
         {13, '0', '9', '*', '+', ',', '-', '.', '/', '='}},
        // The console's function keys run one byte past the standard form.
        {"\033[[A\033[[Ej", {KEY_UNBOUND, KEY_UNBOUND, 'j'}},
        // Alt with an arrow, as an escape before the arrow's sequence.
        {"\033\033[C", {27, KEY_RIGHT}},
        // An escape before anything else is a key of its own.
        {"\033v\033<\033>", {27, 'v', 27, '<', 27, '>'}},
        {"\033", {27}},
        {"\033\033", {27, 27}},
        // Any final byte ends a sequence; a byte that can be no part of one
        // breaks it off and is a key of its own.
        {"\033[6x\033[?1;2cj", {KEY_UNBOUND, KEY_UNBOUND, 'j'}},
        {"\033[1\r\033[\033[Bk", {KEY_UNBOUND, 13, KEY_UNBOUND, KEY_DOWN, 'k'}},
        {"x\033[Bj\xc3\xa9", {'x', KEY_DOWN, 'j', -61, -87}},
        // A terminal's answer to a program's query, come after the program
        // ended, is one string up to BEL or ESC \\: none of its letters runs.
        {"\033]11;rgb:0000/0000/0000\007j", {KEY_UNBOUND, 'j'}},
        {"\033]10;rgb:ffff/ffff/ffff\033\\k", {KEY_UNBOUND, 'k'}},
        {"\033P1+r6b75=1B4F41\033\\j", {KEY_UNBOUND, 'j'}},
        // An escape inside the string that starts no ST ends it there.
        {"\033]0;x\033[Bj", {KEY_UNBOUND, KEY_DOWN, 'j'}},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder = terminal_like();
        EXPECT_EQ(decode_all(decoder, c.keys), c.codes) << testing::PrintToString(c.keys);
    }
}

TEST(KeyDecoderTest, TheEntrysOwnStringsNeedNoStandardForm) {
    // Escape and a letter, keys of one control byte, and strings with a
    // caret or a backslash in them: the terminal library has decoded the
    // entry already, so they are the bytes the terminal sends.
    KeyDecoder decoder;
    add_binding(decoder, "\033A", KEY_UP);
    add_binding(decoder, "\013", KEY_DOWN);
    add_binding(decoder, "\033[7^", KEY_HOME);
    add_binding(decoder, "\033[8\\", KEY_END);
    add_sequence_binding(decoder, "\033^\\E", KEY_UNBOUND);
    EXPECT_EQ(decode_all(decoder, "\033A\013\033B\033[7^\033[8\\\033^\\Ej"),
              (std::vector<int>{KEY_UP, KEY_DOWN, 27, 'B', KEY_HOME, KEY_END, KEY_UNBOUND, 'j'}));
    // A one-byte string for a key folva only recognises keeps the byte's
    // meaning, and a string that begins with a character typed as itself is
    // no key at all: the character stays a key of its own.
    KeyDecoder lenient;
    add_sequence_binding(lenient, "\b", KEY_LEFT);
    add_sequence_binding(lenient, "\\x", KEY_UNBOUND);
    add_sequence_binding(lenient, nullptr, KEY_RIGHT);
    add_binding(lenient, "^1", KEY_DOWN);
    add_binding(lenient, "k", KEY_UP);
    add_binding(lenient, "", KEY_HOME);
    EXPECT_TRUE(lenient.bindings.empty());
    EXPECT_EQ(decode_all(lenient, "\b\033[D\\x^1k"),
              (std::vector<int>{8, KEY_LEFT, '\\', 'x', '^', '1', 'k'}));
}

TEST(KeyDecoderTest, NothingReadIsPassedOnOnlyBeforeAKey) {
    static std::vector<int> reads;
    reads = {KEY_NONE, 27, KEY_NONE, '[', 'C'};
    auto next = [] {
        int c = reads.front();
        reads.erase(reads.begin());
        return c;
    };
    KeyDecoder decoder;
    EXPECT_EQ(decode_key(decoder, next), KEY_NONE);
    EXPECT_EQ(decode_key(decoder, next), KEY_RIGHT);
}

namespace {

// Keys typed in bursts: the bytes of one burst come together, the next burst
// only after a pause.
std::vector<std::string> bursts;

int next_of_bursts() {
    while (!bursts.empty() && bursts.front().empty())
        bursts.erase(bursts.begin());
    EXPECT_FALSE(bursts.empty()) << "the decoder read past what was typed";
    if (bursts.empty())
        return 'X';
    int c = static_cast<signed char>(bursts.front().front());
    bursts.front().erase(0, 1);
    return c;
}

bool more_in_burst() {
    return !bursts.empty() && !bursts.front().empty();
}

} // namespace

// Alt-[ and Alt-O send what begins a sequence, and the user may type one
// by hand: a sequence whose bytes stop coming is over, and the next key
// typed is a key of its own.
TEST(KeyDecoderTest, ASequenceCutShortEndsWhenNoMoreBytesCome) {
    struct Case {
        std::vector<std::string> bursts;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {{"\033[", "j"}, {KEY_UNBOUND, 'j'}},
        {{"\033O", "j"}, {KEY_UNBOUND, 'j'}},
        {{"\033[1;5", "C"}, {KEY_UNBOUND, 'C'}},
        // The start of the entry's own Page Up string.
        {{"\033[5", "~"}, {KEY_UNBOUND, '~'}},
        {{"\033", "[A"}, {27, '[', 'A'}},
        {{"\033[[", "A"}, {KEY_UNBOUND, 'A'}},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder = terminal_like();
        bursts = c.bursts;
        std::vector<int> codes;
        while (more_in_burst() || bursts.size() > 1 || !decoder.pending.empty())
            codes.push_back(decode_key(decoder, next_of_bursts, more_in_burst));
        EXPECT_EQ(codes, c.codes) << testing::PrintToString(c.bursts);
    }
}
