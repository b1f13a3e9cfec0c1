#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "locale_scope.h"
#include "screen/row_form.h"

namespace {

int length_of(const char* text) {
    return static_cast<int>(std::strlen(text));
}

struct RowCase {
    int columns;
    const char* text;
    const char* shown;
};

} // namespace

TEST(RowFormTest, TextsAreCutOnWholeCharactersBeforeTheMark) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    const RowCase cases[] = {
        {10, "aébcdefghijk", "aébcdefgh!"},                 // aé...: 12 columns
        {10, "abcdefgh中x", "abcdefgh !"},                  // 中 cannot end at the mark
        {10, "abcdefgh中", "abcdefgh中"},                   // exactly 10 columns
        {10, "abcdefghe\xcc\x81", "abcdefghe\xcc\x81"},     // the accent takes none
        {10, "abcdefghi\xcc\x81xyz", "abcdefghi\xcc\x81!"}, // nor is it cut off
        {10,
         "ab\xff"
         "cd\x1b"
         "e",
         "ab?cd?e"}, // never raw
        {10, "abcdefghijk\x9b", "abcdefghi!"},
    };
    for (const RowCase& c : cases) {
        RowForm row = cut_row(c.text, length_of(c.text), c.columns);
        EXPECT_EQ(row.bytes, c.shown) << c.text;
        EXPECT_LE(row.width(), c.columns) << c.text;
    }
}

TEST(RowFormTest, NarrowRowsKeepTheNameInView) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    const char* plain = "-rw-r--r--  1 someuser someuser  1234 Dec 22 04:54 README.md";
    const char* short_fields = "-rw-r--r-- 1 u g 12 Dec 22 04:54 README.md";
    const char* accented = "-rw-r--r--  1 jürgen jürgen  1234 Dec 22 04:54 "
                           "naïve.txt";
    const char* long_name = "-rw-r--r--  1 u g 0 Dec 22 04:54 a-very-long-file-name-here.txt";
    const char* link = "lrwxrwxrwx  1 u g 4 Dec 22 04:54 lnk -> /some/where/far/away/target";
    const RowCase cases[] = {
        {40, plain, "-rw-r--r--  !1234 Dec 22 04:54 README.md"},
        {30, plain, "-rw-r--r--  1 !04:54 README.md"},
        {27, short_fields, "-rw-r--r-- !04:54 README.md"},
        // The name begins inside the screen: the usual cut.
        {40, short_fields, "-rw-r--r-- 1 u g 12 Dec 22 04:54 README!"},
        {40, accented, "-rw-r--r--  !1234 Dec 22 04:54 naïve.txt"},
        {30, long_name, "-rw-r--r--  !a-very-long-file!"},
        {30, link, "lrwxrwxrwx  !lnk -> /some/whe!"},
        {80, plain, plain},
    };
    for (const RowCase& c : cases) {
        RowForm row = listing_row(shown_line_of_text(c.text, length_of(c.text)), c.columns);
        EXPECT_EQ(row.bytes, c.shown) << c.text << " in " << c.columns;
    }
}

TEST(RowFormTest, TheShiftedLineShowsTheNameWithTheCursorOnIt) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    struct Case {
        int columns;
        const char* text;
        const char* shown;
        int name_col;
    };
    const Case cases[] = {
        {20, "-rw-r--r-- 1 u g 0 Dec 22 04:54 ünïcödé", "ec 22 04:54 ünïcödé", 12},
        {20, "-rw-r--r-- 1 u g 0 Dec 22 04:54 中文名", "Dec 22 04:54 中文名", 13},
        // A plain name too wide for the screen is shown by its end; a wide
        // character at the cut is left out whole.
        {10, "ab 中中中中中", "中中中中", 0},
        // A link whose target is too long starts with its name.
        {30, "lrwxrwxrwx 1 u g 4 Dec 22 04:54 lnk -> /a/very/long/target/path/that/goes/on",
         "lnk -> /a/very/long/target/pa!", 0},
    };
    for (const Case& c : cases) {
        ShownLine line = shown_line_of_text(c.text, length_of(c.text));
        EXPECT_EQ(shifted_row(line, c.columns).bytes, c.shown) << c.text;
        EXPECT_EQ(shifted_name_column(line, c.columns), c.name_col) << c.text;
    }
}
