// Names of every kind of character on the screen: measured in display
// columns in a UTF-8 locale, never sent raw, and kept in view on narrow
// screens.
#include <algorithm>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Down through every line and back up, the screen compared after each key.
void browse(Session& s, ViewModel& view, const std::string& title) {
    const int n = static_cast<int>(view.lines.size());
    std::vector<std::string> keys(n, "j");
    keys.insert(keys.end(), n, "k");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(move(s, view, keys[i]));
        ASSERT_TRUE(shows(s, view, title)) << "after key " << i << " on line " << view.current;
    }
}

int count_of(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// folva given the directory's absolute name, from beside it, in UTF-8.
Options utf8_options(const WorkDir& w, int rows = 24, int cols = 80) {
    Options o = w.options_naming_it();
    o.cwd = w.tmp.path();
    o.utf8 = true;
    o.rows = rows;
    o.cols = cols;
    return o;
}

// Accented, wide, combining and invalid names, short and too long for the
// screen, in a directory whose own name is not ASCII.
struct ManyScripts : WorkDir {
    explicit ManyScripts(const std::string& name = "d\xc3\xa9j\xc3\xa0-\xe6\x97\xa5\xe6\x9c\xac")
        : WorkDir(name, {}) {
        for (const std::string& entry : {
                 repeated("\xc3\xbc", 60),          // 60 columns of ü
                 repeated("\xc3\xa9", 25),          // a line that just fits
                 repeated("\xe4\xb8\xad", 30),      // 60 columns of 中
                 "x" + repeated("\xe4\xb8\xad", 9), // its wide characters meet the cut
                 repeated("e\xcc\x81", 40),         // é as e and a combining accent
                 std::string("bad\xff\xfe"
                             "bytes"),
                 std::string("caf\xc3\xa9"),
             })
            file(entry);
        // A link whose target is too long: shown from its name when current.
        symlink(repeated("\xc3\xa5/", 40), "l\xc3\xa4nk");
    }
};

TEST(Characters, Utf8NamesAreCutShiftedAndTitledInColumns) {
    ManyScripts f;
    auto& [s, view, title] = f.start(utf8_options(f));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(shows(s, view, title, read_done));
    browse(s, view, title);
}

TEST(Characters, NarrowScreensShowEveryName) {
    struct Case {
        bool utf8;
        int cols;
    };
    for (Case c : {Case{false, 40}, Case{false, 30}, Case{true, 40}, Case{true, 30}, Case{true, 20},
                   Case{false, 20}, Case{true, 23}}) {
        SCOPED_TRACE(std::to_string(c.cols) + (c.utf8 ? " columns, UTF-8" : " columns, C"));
        // In the C locale the listing escapes what is not ASCII: an ASCII title.
        ManyScripts f(c.utf8 ? "d\xc3\xa9j\xc3\xa0" : "d");
        f.file("README.md");
        Options o = utf8_options(f, 16, c.cols);
        o.utf8 = c.utf8;
        auto& [s, view, title] = f.start(o);
        ASSERT_TRUE(s.wait_idle());
        // Messages stop short of the last column.
        ASSERT_TRUE(shows(s, view, title, trimmed(read_done.substr(0, c.cols - 1))));
        // Short names stand whole on every row, the current one included.
        for (int r = 0; r < view.listing_rows() && r < int(view.lines.size()); ++r) {
            const std::string name = listed_name(view.lines[r]);
            const std::string row = s.row(r);
            if (name.size() <= 10 && c.cols >= 30) { // below, only a part may fit
                EXPECT_TRUE(row.find(" " + name) != std::string::npos ||
                            row.find("!" + name) != std::string::npos)
                    << row;
            }
        }
        browse(s, view, title);
    }
}

TEST(Characters, TheHelpFitsANarrowScreen) {
    WorkDir w;
    auto& [s, view, title] = w.start(utf8_options(w, 10, 40));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "?"));
    EXPECT_EQ(s.row(0), " CURSOR MOVEMENT COMMANDS:");
    EXPECT_EQ(s.row(2), "    ?  H               Display this hel!");
    EXPECT_EQ(s.row(8), "----- HELP " + std::string(29, '-'));
    // The prompt stops before the last column, where it would scroll the screen.
    EXPECT_EQ(s.row(9), "Space scrolls forward.  Other keys quit");
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(shows(s, view, title));
}

// Rows that differ only in a few characters of their names are updated by
// those characters alone, at the right columns; on a narrow screen too, the
// shifted current line included.
TEST(Characters, PagingSendsOnlyTheChangedCharactersOfNames) {
    struct Case {
        bool utf8;
        int cols;
        const char* stem;
        int whole_rows;
    };
    const Case cases[] = {
        {true, 80, "\xc3\xa9t\xc3\xa9\xe6\x97\xa5", 0},
        {true, 40, "\xc3\xa9t\xc3\xa9\xe6\x97\xa5", 0},
        {false, 40, "file-", 0},
        {false, 30, "file-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " columns");
        WorkDir w;
        for (int i = 0; i < 50; ++i) {
            const std::string name = std::string(c.stem) + std::to_string(10 + i);
            w.file(name);
            w.set_times(name, 1577836800, 1577836800);
        }
        Options o = utf8_options(w, 24, c.cols);
        o.utf8 = c.utf8;
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(move(s, view, "\x06")); // Ctrl-F: rows 0 to 21 show files 20 to 41
        ASSERT_TRUE(shows(s, view, title));
        const std::size_t mark = s.mark();
        ASSERT_TRUE(move(s, view, "\x06"));
        ASSERT_TRUE(shows(s, view, title));
        const std::string sent = s.bytes_since(mark);
        EXPECT_EQ(count_of(sent, c.stem), c.whole_rows) << ::testing::PrintToString(sent);
        EXPECT_LT(sent.size(), 22u * 12 + c.whole_rows * 60) << ::testing::PrintToString(sent);
    }
}

// On a narrow screen nearly every line is too long and so shifted when
// current. Whatever brings a line in as the current one (a scroll, a page, a
// half page, a jump to an end) paints it once, in its shifted form, and a
// line that stays current is not painted again.
TEST(Characters, NarrowScreensPaintTheCurrentLineOnceAMove) {
    const std::vector<std::string> keys = [] {
        std::vector<std::string> k(25, "j");
        k.insert(k.end(), 25, "k");
        for (const char* more : {"\x06", "\x06", "\x02", "\x04", "\x15", ">", "<", "\x04", "j"})
            k.push_back(more);
        return k;
    }();
    for (const std::string& term : terminals) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(term + (utf8 ? " UTF-8" : " C"));
            WorkDir w;
            const std::string stem = utf8 ? "\xc3\xa9t\xc3\xa9-" : "file-";
            for (int i = 0; i < 50; ++i) {
                const std::string name = stem + std::to_string(10 + i);
                w.file(name);
                w.set_times(name, 1577836800, 1577836800);
            }
            Options o = utf8_options(w, 24, 40);
            o.utf8 = utf8;
            o.term = term;
            auto& [s, view, title] = w.start(o);
            ASSERT_TRUE(s.wait_idle());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::size_t mark = s.mark();
                ASSERT_TRUE(move(s, view, keys[i]));
                ASSERT_TRUE(shows(s, view, title)) << "after key " << i;
                const std::string sent = s.bytes_since(mark);
                const std::string name = listed_name(view.lines[view.current]);
                if (name == "." || name == "..")
                    continue; // dots are in every line
                EXPECT_LE(count_of(sent, name), 1)
                    << "after key " << i << ": " << ::testing::PrintToString(sent);
            }
        }
    }
}

// A search that finds a line off the screen pages to it: at 40 columns the
// found line, current at the top, is painted once, in its shifted form.
TEST(Characters, ALineFoundOffANarrowScreenIsPaintedOnce) {
    WorkDir w;
    for (int i = 0; i < 50; ++i)
        w.file("file-" + std::to_string(10 + i));
    auto& [s, view, title] = w.start(utf8_options(w, 24, 40));
    ASSERT_TRUE(s.wait_idle());
    const std::size_t mark = s.mark();
    ASSERT_TRUE(settle(s, "/file-45\r"));
    view.first = view.current = index_of_name(view.lines, "file-45");
    view.last = std::min(view.first + view.listing_rows() - 1, int(view.lines.size()) - 1);
    view.row = 0;
    ASSERT_TRUE(shows(s, view, title));
    // Once as typed at the prompt, once on its row.
    const std::string sent = s.bytes_since(mark);
    EXPECT_EQ(count_of(sent, "file-45"), 2) << ::testing::PrintToString(sent);
}

// A copy comes in below as the current line: at 40 columns it is shifted,
// and painted once, whether the rows below make room for it or, on the
// lowest row, the rows above scroll up.
TEST(Characters, ACopyOnANarrowScreenIsPaintedOnce) {
    for (const int from : {5, 21}) {
        SCOPED_TRACE("copied on row " + std::to_string(from));
        WorkDir w;
        for (int i = 0; i < 30; ++i)
            w.file("file-" + std::to_string(10 + i), "x");
        auto& [s, view, title] = w.start(utf8_options(w, 24, 40));
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(go_to(s, view, from));
        const std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, "ccopy-of-it\r"));
        view.insert_below(ls_one(w.path, "copy-of-it", "-al", true));
        ASSERT_EQ(view.row, std::min(from + 1, view.listing_rows() - 1));
        ASSERT_TRUE(shows(s, view, title, "`copy' was successful"));
        // Once as typed at the prompt, once on its row.
        const std::string sent = s.bytes_since(mark);
        EXPECT_EQ(count_of(sent, "copy-of-it"), 2) << ::testing::PrintToString(sent);
    }
}

TEST(Characters, QuestionsNamingWideFilesAreCutInColumns) {
    const std::string wide = repeated("\xe4\xb8\xad", 50);
    WorkDir w{wide};
    auto& [s, view, title] = w.start(utf8_options(w));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, wide));
    ASSERT_TRUE(settle(s, "d"));
    // "delete `" and 35 wide characters: the 36th would reach the last column.
    EXPECT_EQ(s.row(23), "delete `" + repeated("\xe4\xb8\xad", 35));
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_TRUE(exists(w.at(wide)));
    EXPECT_TRUE(shows(s, view, title));
}

// A name is never sent as it is when it holds control characters: not
// through Tab completion, not in the title. In the C locale the C1 controls
// 0x80-0x9F count as controls too (0x9B starts a sequence on 8-bit terminals).
TEST(Characters, NamesWithControlSequencesNeverReachTheTerminalRaw) {
    WorkDir w("t\x1b]2;TITLE\x07\x9b"
              "31m",
              {"zz\x1b]2;INJECTED\x07"});
    Options o = w.options_naming_it();
    o.cwd = w.tmp.path();
    Session& s = w.start(o).session;
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(22).find(absolute(w.path)), std::string::npos);
    EXPECT_NE(s.row(22).find("t?]2;TITLE??31m"), std::string::npos) << s.row(22);
    ASSERT_TRUE(settle(s, ">czz\t")); // the file is the last line
    EXPECT_NE(s.row(23).find("zz?]2;INJECTED?"), std::string::npos) << s.row(23);
    ASSERT_TRUE(settle(s, "\x07"));
    EXPECT_EQ(s.bytes().find("\x1b]"), std::string::npos) << ::testing::PrintToString(s.bytes());
    EXPECT_EQ(s.bytes().find('\x9b'), std::string::npos);
    EXPECT_EQ(s.bytes().find('\x07', s.bytes().find("INJECTED")), std::string::npos);
}

// In the C locale no byte from 0x80 up is a character: the title, a
// question and a completed name show each as '?', as the listing shows each
// as \ooo, and none can be typed.
TEST(Characters, BytesTheCLocaleDoesNotKnowAreShownAsMarks) {
    const std::string name = "caf\xe9\xff";
    WorkDir w("dir\xa0\xe9", {name});
    Options o = w.options_naming_it();
    o.cwd = w.tmp.path();
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_NE(s.row(22).find("dir??"), std::string::npos) << s.row(22);
    ASSERT_TRUE(go_to(s, view, name));
    EXPECT_NE(s.row(view.row).find("caf\\351\\377"), std::string::npos) << s.row(view.row);
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(s.row(23), "delete `caf?\?'? (y|n)");
    ASSERT_TRUE(settle(s, "n"));
    EXPECT_TRUE(exists(w.at(name)));
    ASSERT_TRUE(settle(s, "ccaf\t\xe9"));
    EXPECT_EQ(s.row(23), "(C-g to Abort) Copy to: caf??");
    ASSERT_TRUE(settle(s, "\x07"));
    for (char byte : {'\xa0', '\xe9', '\xff'})
        EXPECT_EQ(s.bytes().find(byte), std::string::npos) << ::testing::PrintToString(s.bytes());
}

TEST(Characters, AnUnknownTerminalTypeIsNamedInPrintableForm) {
    Options o;
    o.term = "zz\x1b]2;INJECTED\x07";
    Session s(o);
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_EQ(s.bytes().find("\x1b]2;"), std::string::npos) << ::testing::PrintToString(s.bytes());
    EXPECT_NE(s.screen_text().find("zz?]2;INJECTED?"), std::string::npos) << s.screen_text();
}

} // namespace
} // namespace e2e
