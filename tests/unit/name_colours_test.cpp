/*
 * Checks the path from a colour string to coloured columns. The string is parsed into an
 * LsColours, or into nothing when it can't be read; colour_code and link_codes then pick codes
 * from it for a file or a link, and start_of and end_of turn codes into terminal sequences. The
 * file facts are mode bits written by hand, so nothing on disk is consulted. The row test skips
 * parsing and sets colour numbers on a ShownLine directly, to check which columns they cover.
 */
#include "listing/name_colours.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "listing/shown_line.h"
#include "screen/row_form.h"

namespace {

// An unreadable value is recorded as a failure, but the caller still gets a default LsColours, so
// the test goes on rather than reading an empty optional.
LsColours parsed(const char* value) {
    std::optional<LsColours> colours = parse_ls_colours(value);
    EXPECT_TRUE(colours.has_value()) << value;
    return colours.value_or(LsColours{});
}

// One bad entry rejects the whole string: `zz=1:di=34' fails despite its good second entry, and
// `di=34:ln' despite its good first. Empty entries between colons do no harm, and keys are
// case-sensitive.
TEST(LsColoursParse, WhatLsCannotReadGivesNoColoursAtAll) {
    const struct {
        const char* value;
        bool readable;
    } cases[] = {
        {"", true},        {"di=34", true},        {"::di=34:", true},
        {"di=34=1", true}, {"*.txt=32:*=1", true}, {"zz=1:di=34", false},
        {"DI=35", false},  {"di", false},          {"di=34:ln", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ls_colours(c.value).has_value(), c.readable) << c.value;
}

TEST(LsColoursParse, EscapesAndTheCodesAroundAColour) {
    EXPECT_EQ(start_of(parsed(""), "01;34"), "\033[01;34m");
    EXPECT_EQ(end_of(parsed("")), "\033[0m");
    EXPECT_EQ(end_of(parsed("rs=1")), "\033[1m");
    // The doubled backslashes leave the escapes for the parser to decode: \e, ^[ and \033 each
    // become the escape byte, \x21 becomes `!' and \_ a blank. With ec set, the end is that text
    // alone, not a code wrapped in lc and rc as with rs=1 above.
    LsColours own = parsed("lc=\\e[:rc=^[m:ec=\\033[0m\\x21:di=\\_1");
    EXPECT_EQ(start_of(own, "34"), "\033[34\033m");
    EXPECT_EQ(end_of(own), "\033[0m!");
    FileFacts dir{S_IFDIR | 0755};
    EXPECT_EQ(colour_code(own, dir, "d"), " 1");
}

// Files of every class under the defaults and under codes of one's own.
TEST(LsColoursClass, EveryClassInLsOrder) {
    const LsColours defaults = parsed("");
    // Empty and 00 values are here to show what is passed over. An x.txt with mode 0755 skips
    // ex=00 and takes 33 from *t, the last suffix to match, while p.jpg stops at its own 00 and
    // doesn't fall back to fi=37.
    const LsColours own =
        parsed("*.TXT=35:*.txt=36:*t=33:mh=44:su=:ex=00:fi=37:*.jpg=00:no=90:tw=:st=45");
    const LsColours no_only = parsed("no=90");
    const struct {
        const char* label;
        // Rows that call parsed in place rely on brace initialization keeping the temporary alive
        // as long as the array.
        const LsColours& colours;
        FileFacts facts;
        const char* name;
        const char* code;
    } cases[] = {
        {"plain", defaults, {S_IFREG | 0644}, "f", ""},
        {"executable", defaults, {S_IFREG | 0755}, "f", "01;32"},
        {"set-uid before executable", defaults, {S_IFREG | 04755}, "f", "37;41"},
        {"set-gid", defaults, {S_IFREG | 02644}, "f", "30;43"},
        {"capability before executable",
         parsed("ca=30;41"),
         {S_IFREG | 0755, 1, true},
         "f",
         "30;41"},
        {"ca=00 is none", parsed("ca=00"), {S_IFREG | 0644, 1, true}, "f", ""},
        {"executable before links", parsed("mh=44"), {S_IFREG | 0755, 2}, "f", "01;32"},
        {"links before suffix", parsed("mh=44:*.c=31"), {S_IFREG | 0644, 2}, "a.c", "44"},
        {"the later suffix wins", own, {S_IFREG | 0644}, "a.txt", "33"},
        {"suffixes ignore case", parsed("*.TXT=35"), {S_IFREG | 0644}, "a.txt", "35"},
        {"an empty su passes on", own, {S_IFREG | 04644}, "f.z", "37"},
        {"ex=00 passes on to the suffix", own, {S_IFREG | 0755}, "x.txt", "33"},
        {"a suffix of 00 is none", own, {S_IFREG | 0644}, "p.jpg", ""},
        {"fi before no", own, {S_IFREG | 0644}, "f", "37"},
        {"no when fi is absent", no_only, {S_IFREG | 0644}, "f", "90"},
        {"no suffix on a directory", parsed("*.d=31"), {S_IFDIR | 0755}, "x.d", "01;34"},
        {"sticky and open to all", defaults, {S_IFDIR | 01777}, "d", "30;42"},
        {"an empty tw passes on to ow", own, {S_IFDIR | 01777}, "d", "34;42"},
        {"sticky", own, {S_IFDIR | 01755}, "d", "45"},
        {"pipe", defaults, {S_IFIFO | 0644}, "p", "33"},
        {"socket", defaults, {S_IFSOCK | 0755}, "s", "01;35"},
        {"block device", defaults, {S_IFBLK | 0660}, "b", "01;33"},
        {"character device", parsed("cd=0"), {S_IFCHR | 0666}, "c", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour_code(c.colours, c.facts, c.name), c.code) << c.label;
}

// Setting or, a mi other than 00, or ln=target is what gets targets coloured. For an orphan, the
// name takes or and the target prefers mi: `mi=5:or=31' gives 31 and 5, while `mi=5' alone leaves
// the name at the link's 01;36.
TEST(LsColoursClass, LinksTheirTargetsAndOrphans) {
    const FileFacts dir{S_IFDIR | 0755};
    const FileFacts text{S_IFREG | 0644};
    const struct {
        const char* value;
        const FileFacts* target; // null: an orphan
        const char* name_code;
        const char* target_code;
    } cases[] = {
        {"", &dir, "01;36", ""}, // a target is coloured only when asked
        {"", nullptr, "01;36", ""},
        {"or=31", &dir, "01;36", "01;34"},
        {"or=31", nullptr, "31", "31"},
        {"mi=5", nullptr, "01;36", "5"},
        {"mi=5:or=31", nullptr, "31", "5"},
        {"mi=00", &dir, "01;36", ""},
        {"ln=target", &dir, "01;34", "01;34"},
        {"ln=target:*.txt=32", &text, "", "32"}, // the link's own name has no suffix
        {"ln=target", nullptr, "", ""},
        {"ln=00", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        LinkCodes codes = link_codes(parsed(c.value), c.target, "link", "a.txt");
        EXPECT_EQ(codes.name, c.name_code) << c.value << (c.target ? "" : " orphan");
        EXPECT_EQ(codes.target, c.target_code) << c.value << (c.target ? "" : " orphan");
    }
}

// A coloured name and target keep their columns in a row cut with '!', and
// the '!' is never coloured.
TEST(LsColoursRow, ColoursCoverTheNameAndTargetAsTheRowShowsThem) {
    ShownLine line = shown_line_of_text(String("lrwxrwxrwx 1 u g 4 Dec 22 04:54 lnk -> target"));
    line.name_colour = 1;
    line.target_colour = 2;
    const int name = line.name_column;
    RowForm whole = listing_row(line, 80);
    EXPECT_EQ(whole.name_colour, (RowForm::ColourSpan{name, name + 3, 1}));
    EXPECT_EQ(whole.target_colour, (RowForm::ColourSpan{name + 7, name + 13, 2}));
    // Ten columns from the name hold `lnk -> ta!', so the target's span ends at name + 9, just
    // before the mark.
    RowForm cut = listing_row(line, name + 10);
    EXPECT_EQ(cut.bytes.back(), '!');
    EXPECT_EQ(cut.target_colour, (RowForm::ColourSpan{name + 7, name + 9, 2}));
    EXPECT_EQ(cut.colour_at(cut.width() - 1), 0);
    // Shifted so that the name begins the row.
    RowForm shifted = shifted_row(line, 12);
    // Twelve columns now show `lnk -> targ!', with spans counted from the row's new start.
    EXPECT_EQ(shifted.name_colour, (RowForm::ColourSpan{0, 3, 1}));
    EXPECT_EQ(shifted.target_colour, (RowForm::ColourSpan{7, 11, 2}));
    // The text is the same in both rows, so the colour alone must make the column differ.
    EXPECT_FALSE(same_column(whole, listing_row(shown_line_of_text(line.text), 80), name));
}

} // namespace
