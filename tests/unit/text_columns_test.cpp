#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "built_locales.h"
#include "core/text_columns.h"
#include "locale_scope.h"

namespace {

struct Case {
    const char* text;
    int width;         // columns of the whole text
    std::string shown; // bytes sent for it
};

void expect_cases(const Case* cases, int count) {
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(text_width(c.text, length), c.width) << "text #" << i;
        EXPECT_EQ(shown_text(c.text, length), c.shown) << "text #" << i;
    }
}

} // namespace

TEST(TextColumnsTest, CLocaleIsOneByteOneColumnWithAllButAsciiShownAsMarks) {
    LocaleScope scope("C");
    const Case cases[] = {
        {"README.md", 9, "README.md"},
        {"a\tb\x1b]2;x\x07", 9, "a?b?]2;x?"},
        {"del\x7f", 4, "del?"},
        {"\x9b"
         "31m",
         4, "?31m"},                 // C1: a control sequence on 8-bit terminals
        {"caf\xc3\xa9", 5, "caf??"}, // no byte from 0x80 up is a character here
        {"\x80\x9f\xa0\xe9\xff", 5, "?????"},
    };
    expect_cases(cases, std::size(cases));
}

TEST(TextColumnsTest, ASingleByteLocaleShowsTheCharactersItDefines) {
    const BuiltLocales built({{"en_US.ISO-8859-1", "en_US", "ISO-8859-1", ""}});
    if (built.names.empty())
        GTEST_SKIP() << built.why_not;
    setenv("LOCPATH", built.dir.c_str(), 1);
    LocaleScope scope("en_US.ISO-8859-1");
    unsetenv("LOCPATH");
    ASSERT_TRUE(scope.ok);
    const Case cases[] = {
        {"caf\xe9", 4, "caf\xe9"},
        {"\xa0\xff", 2, "\xa0\xff"},
        {"\x85"
         "x",
         2, "?x"}, // C1 all the same
    };
    expect_cases(cases, std::size(cases));
}

TEST(TextColumnsTest, Utf8CharactersTakeTheirDisplayWidth) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    const Case cases[] = {
        {"caf\xc3\xa9", 4, "caf\xc3\xa9"},                           // é: 2 bytes, 1 column
        {"\xe4\xb8\xad\xe6\x96\x87", 4, "\xe4\xb8\xad\xe6\x96\x87"}, // 中文: wide
        {"e\xcc\x81", 1, "e\xcc\x81"},                               // e + combining acute
        {"\xf0\x9f\x98\x80", 2, "\xf0\x9f\x98\x80"},                 // emoji, 4 bytes
        {"a\xff"
         "b",
         3, "a?b"},           // invalid byte
        {"ab\xc3", 3, "ab?"}, // character cut short
        {"\xe4\xb8"
         "x",
         3, "??x"}, // each lost byte one mark
        {"\xc2\x9b"
         "31m",
         4, "?31m"}, // U+009B, a C1 control
        {"zz\x1b]2;INJECTED\x07", 15, "zz?]2;INJECTED?"},
        {"txt.\xe2\x80\xae"
         "fdp",
         8, "txt.?fdp"}, // right-to-left override
    };
    expect_cases(cases, std::size(cases));
}

TEST(TextColumnsTest, ColumnsEndOnWholeCharacters) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    struct Cut {
        const char* text;
        int columns;
        int bytes;
    };
    const Cut cuts[] = {
        {"abcdef", 3, 3},
        {"abc", 10, 3},
        {"abc", 0, 0},
        {"\xc3\xbc\xc3\xbc\xc3\xbc", 2, 4}, // üüü: two of them
        {"a\xe4\xb8\xad"
         "b",
         2, 1}, // a中b: the wide one does not fit in 2
        {"a\xe4\xb8\xad"
         "b",
         3, 4},
        {"e\xcc\x81x", 1, 3}, // the combining mark stays with its letter
        {"\xff\xfe", 1, 1},
    };
    for (const Cut& c : cuts) {
        int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(bytes_in_columns(c.text, length, c.columns), c.bytes)
            << c.text << " in " << c.columns;
    }
}

TEST(TextColumnsTest, SteppingBackTakesOneWholeCharacter) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    const char* text = "a\xc3\xa9\xe4\xb8\xad\xff"; // a é 中 invalid
    int length = static_cast<int>(std::strlen(text));
    EXPECT_EQ(char_start_before(text, length, length), 6);
    EXPECT_EQ(char_start_before(text, length, 6), 3);
    EXPECT_EQ(char_start_before(text, length, 3), 1);
    EXPECT_EQ(char_start_before(text, length, 1), 0);
    EXPECT_EQ(char_start_before(text, length, 0), 0);
}
