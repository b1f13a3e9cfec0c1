// Where the current line is ("line N of M", `=`) after every kind of move
// and change of the listing, with either lister; searches and positions in
// a listing long enough for its lines to be ordered and scanned on several
// threads; and how often a key makes folva look at its directory watches.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// With the order named when it is not by name.
std::string position(const ViewModel& view, const std::string& order = "") {
    return "line " + std::to_string(view.current + 1) + " of " + std::to_string(view.lines.size()) +
           order;
}

// ".", "..", f00 .. f59: more than two screens.
struct SixtyFiles {
    SixtyFiles() {
        dir = tmp.dir("d");
        for (int i = 0; i < 60; ++i)
            tmp.file("d/f" + std::to_string(i / 10) + std::to_string(i % 10), "data");
    }
    TempDir tmp;
    std::string dir;
};

// The lister that made the lines: folva's own (packed lines) or ls (text lines).
class PositionWith : public ::testing::TestWithParam<bool> {
  protected:
    Options options() const {
        Options o;
        o.cwd = fx.dir;
        if (GetParam())
            o.env = {{"FOLVA_LISTING", "ls"}};
        return o;
    }
    SixtyFiles fx;
};

TEST_P(PositionWith, EqualsTellsTheModelsLineAfterEveryKindOfMove) {
    Session s(options());
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(ls_lines("-al", fx.dir), 24, 80);
    const std::string title = title_line(absolute(fx.dir), 80);
    auto tells_position = [&](const std::string& after, const std::string& order = "") {
        SCOPED_TRACE("after " + after);
        ASSERT_TRUE(settle(s, "="));
        EXPECT_TRUE(shows(s, view, title, position(view, order)));
    };
    // Movement keys, each followed by `=` (which moves nothing).
    const std::vector<std::pair<std::string, std::string>> moves = {
        {"j", "j"},
        {"jjj", "j j j"},
        {"k", "k"},
        {"\x06", "Ctrl-F"},
        {"\x06", "Ctrl-F"},
        {"\x02", "Ctrl-B"},
        {"\x04", "Ctrl-D"},
        {"\x15", "Ctrl-U"},
        {">", ">"},
        {"k", "k from the last line"},
        {"<", "<"},
        {"\x1bOB", "Down"},
        {"\x1b[6~", "Page Down"},
        {"\x1b[5~", "Page Up"},
    };
    for (const auto& [keys, name] : moves) {
        if (keys.size() > 1 && keys[0] == '\x1b') {
            ASSERT_TRUE(settle(s, keys)); // one key of several bytes
            view.key(keys);
        } else {
            ASSERT_TRUE(move(s, view, keys));
        }
        tells_position(name);
    }

    // Searches, forward and back, on the screen and off it.
    auto search = [&](const std::string& keys, const std::string& found) {
        ASSERT_TRUE(settle(s, keys + "\r"));
        found_at(view, index_of_listed(view.lines, found));
        tells_position(keys);
    };
    search("/f45", "f45");
    search("\\f0", "f09");
    search("/f1", "f10");
    ASSERT_TRUE(settle(s, "\\\r")); // "f1" again, back: round the head to f19
    found_at(view, index_of_listed(view.lines, "f19"));
    EXPECT_TRUE(shows(s, view, title, "Search wrapped"));
    tells_position("a search that wrapped");
    ASSERT_TRUE(settle(s, "/zz\r"));
    EXPECT_TRUE(shows(s, view, title, "no match"));
    tells_position("a search that found nothing");
    ASSERT_TRUE(settle(s, "<"));
    view.key("<");

    // A copy: its line comes below the current one and becomes current, in
    // the listing's columns when folva listed it, in its own after ls.
    auto copied = [&](const std::string& line) {
        view.insert_below(line);
        if (GetParam())
            view.lines[view.current] = line;
    };
    ASSERT_TRUE(go_to(s, view, "f20"));
    ASSERT_TRUE(settle(s, "cf20b\r"));
    copied(ls_one(fx.dir, "f20b"));
    tells_position("a copy");
    ASSERT_TRUE(move(s, view, "kk"));
    tells_position("moving up over the copy");
    ASSERT_TRUE(move(s, view, ">"));
    tells_position("> after the copy");
    ASSERT_TRUE(settle(s, "cf99\r"));
    copied(ls_one(fx.dir, "f99"));
    tells_position("a copy below the last line");

    // Deletions: the line after takes the place; at the end, the one before.
    ASSERT_TRUE(settle(s, "dy"));
    view.drop_current();
    tells_position("deleting the last line");
    ASSERT_TRUE(move(s, view, "<jjjjj"));
    ASSERT_TRUE(settle(s, "dy"));
    view.drop_current();
    tells_position("deleting a line in the middle");

    // A re-read that finds a file made above the current one, and each order.
    ASSERT_TRUE(go_to(s, view, "f30"));
    fx.tmp.file("d/e-new");
    ASSERT_TRUE(settle(s, "R"));
    std::vector<std::string> lines = ls_lines("-al", fx.dir);
    view.reread(lines, index_of_listed(lines, "f30"));
    tells_position("R with a new line above");
    for (const char* flags : {"-alt", "-al"}) {
        SCOPED_TRACE(flags);
        ASSERT_TRUE(settle(s, std::string("O") + (flags[3] == 't' ? "t" : "a")));
        lines = ls_lines(flags, fx.dir);
        view.reread(lines, index_of_listed(lines, "f30"));
        ASSERT_TRUE(settle(s, "\f"));
        tells_position(std::string("O for ") + flags,
                       flags[3] == 't' ? ", by modification time" : "");
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Listers, PositionWith, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ls" : "own"; });

// A listing large enough that the lister merges its lines on several threads
// and a search scans them on several: positions and matches as in list order.
TEST(PositionInALargeListing, EqualsAndSearchesFindTheLinesOfTheListOrder) {
    TempDir tmp;
    const std::string dir = tmp.dir("d");
    const int files = 20000;
    for (int i = 0; i < files; ++i)
        tmp.file("d/n" + std::to_string(100000 + i * 7 % files));
    tmp.file("d/zz-match");
    tmp.file("d/n1-match");
    Options o;
    o.cwd = dir;
    Session s(o);
    ASSERT_TRUE(s.wait_for_text(read_done, Duration(60000)));
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(ls_lines("-al", dir), 24, 80);
    ASSERT_EQ(view.lines.size(), std::size_t{files + 4});
    const std::string title = title_line(absolute(dir), 80);
    auto tells_position = [&](const std::string& after, const std::string& order = "") {
        SCOPED_TRACE("after " + after);
        ASSERT_TRUE(settle(s, "="));
        EXPECT_TRUE(shows(s, view, title, position(view, order)));
    };
    ASSERT_TRUE(move(s, view, ">"));
    tells_position(">");
    ASSERT_TRUE(settle(s, "\\match\r"));
    found_at(view, index_of_listed(view.lines, "n1-match"));
    tells_position("a search back from the end");
    ASSERT_TRUE(settle(s, "/\r"));
    found_at(view, index_of_listed(view.lines, "zz-match"));
    tells_position("the same search forward");
    ASSERT_TRUE(settle(s, "/\r"));
    found_at(view, index_of_listed(view.lines, "n1-match"));
    EXPECT_TRUE(shows(s, view, title, "Search wrapped"));
    tells_position("the same search round the end");
    ASSERT_TRUE(settle(s, "\\n119999\r"));
    found_at(view, index_of_listed(view.lines, "n119999"));
    tells_position("a search for a name near the end");
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// A key is one look at the directory watches, however many bytes it takes:
// an arrow key is three reads of the keyboard and one of the watches.
TEST(KeyReads, AKeySequenceLooksAtTheWatchesOnce) {
    SixtyFiles fx;
    Options o;
    o.cwd = fx.dir;
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    std::optional<long long> before = io_counter(s.pid(), "syscr");
    ASSERT_TRUE(before);
    const int keys = 10;
    for (int i = 0; i < keys; ++i)
        ASSERT_TRUE(settle(s, "\x1b[B"));
    std::optional<long long> after = io_counter(s.pid(), "syscr");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after - *before, keys * (3 + 1));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
