#include <gtest/gtest.h>

#include <unistd.h>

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

KeyDecoder terminal_like() {
    KeyDecoder decoder;
    add_binding(decoder, "\033[A", KEY_UP);
    add_binding(decoder, "\033[B", KEY_DOWN);
    add_binding(decoder, "\033OH", '<');
    add_binding(decoder, "\033[5~", 26);
    add_binding(decoder, "\033[6~", 22);
    return decoder;
}

std::vector<int> decode_all(KeyDecoder& decoder, const std::string& keys) {
    typed = keys;
    typed_at = 0;
    std::vector<int> codes;
    while (typed_at < typed.size() || !decoder.pending.empty())
        codes.push_back(decode_key(decoder, next_typed));
    return codes;
}

} // namespace

TEST(KeySequenceTest, EscapesAndCaretsAreDecoded) {
    struct Case {
        const char* cap;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"\033[A", {27, '[', 'A'}},
        {"\\E[B", {27, '[', 'B'}},
        {"^a^A^[^\\^]^^^_", {1, 1, 27, 28, 29, 30, 31}},
        {"\\\"\\'\\\\\\^\\b\\f\\n\\r\\t\\v", {34, 39, 92, 94, 8, 12, 10, 13, 9, 11}},
        {"\xe9", {-23}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_key_sequence(c.cap).codes, c.codes) << (c.cap ? c.cap : "(null)");
}

void parse_and_report(const char* cap) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    parse_key_sequence(cap);
}

TEST(KeySequenceDeathTest, MalformedCapabilitiesAreFatal) {
    EXPECT_EXIT(parse_and_report("\\x"), testing::ExitedWithCode(1),
                "invalid escape in /etc/termcap for arrow key: \\\\x");
    EXPECT_EXIT(parse_and_report("^1"), testing::ExitedWithCode(1),
                "invalid control sequence for arrow key: \\^1");
}

TEST(KeyDecoderTest, WholeSequencesBecomeOneCode) {
    KeyDecoder decoder = terminal_like();
    EXPECT_EQ(decode_all(decoder, "\033[A\033[Bx\033OH\033[6~\033[5~"),
              (std::vector<int>{KEY_UP, KEY_DOWN, 'x', '<', 22, 26}));
}

TEST(KeyDecoderTest, ABrokenSequenceComesBackAsTypedInOrder) {
    KeyDecoder decoder = terminal_like();
    EXPECT_EQ(decode_all(decoder, "\033[C"), (std::vector<int>{27, '[', 'C'}));
    EXPECT_EQ(decode_all(decoder, "\033<j"), (std::vector<int>{27, '<', 'j'}));
    // Each key must continue a sequence that matched all the keys before it.
    EXPECT_EQ(decode_all(decoder, "\033OA"), (std::vector<int>{27, 'O', 'A'}));
    // Three keys of a sequence and then another key: all four, in order.
    EXPECT_EQ(decode_all(decoder, "\033[6x"), (std::vector<int>{27, '[', '6', 'x'}));
}

TEST(KeyDecoderTest, SingleKeySequencesAndNoSequences) {
    KeyDecoder ctrl_k;
    add_binding(ctrl_k, "^K", KEY_UP);
    EXPECT_EQ(decode_all(ctrl_k, "\013a"), (std::vector<int>{KEY_UP, 'a'}));
    KeyDecoder none;
    add_binding(none, nullptr, KEY_UP);
    EXPECT_EQ(decode_all(none, "\033[A"), (std::vector<int>{27, '[', 'A'}));
}
