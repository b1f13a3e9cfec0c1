// Moving through a listing: line moves, paging, jumps, long lines, the version
// message and re-reading, on terminals with and without scrolling.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// 60 files with names of many lengths (two with a blank, whose name column
// differs from the others) and a symbolic link, in directory "d".
struct SixtyFiles : WorkDir {
    SixtyFiles() {
        for (int i = 0; i < 60; ++i) {
            std::string name = std::to_string(i / 10) + std::to_string(i % 10) + "_" +
                               std::string((i * 7) % 29, 'a' + i % 26);
            if (i == 17 || i == 40)
                name += " blank";
            if (i == 25)
                symlink("03_", name);
            else
                file(name, std::string(i * 37, 'x'));
        }
    }
};

// Sends each key, waits for folva to settle and compares the screen with the
// model after every one of them.
void run_script(Session& s, ViewModel& view, const std::string& title,
                const std::vector<std::string>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        s.send(keys[i]);
        ASSERT_TRUE(s.wait_idle()) << "after key " << i;
        view.key(keys[i]);
        ASSERT_TRUE(shows(s, view, title))
            << "after key " << i << " " << ::testing::PrintToString(keys[i]);
    }
}

// The scripts use one key per command; every other key bound to the same
// command is checked on its own below (KeyAliases).
std::vector<std::string> line_script() {
    // Down past the lowest listing row (scrolling), up past the top and on at
    // the first line, where the key does nothing; down and up again.
    std::vector<std::string> script(30, "j");
    script.insert(script.end(), 35, "k");
    script.insert(script.end(), 25, "j");
    script.insert(script.end(), 8, "k");
    return script;
}

std::vector<std::string> paging_script() {
    const std::string f = "\x06", b = "\x02", d = "\x04", u = "\x15", l = "\x0c";
    std::vector<std::string> script = {
        f,   f,   f,                 // window forward to the end, then nothing
        b,   b,   b,                 // window back to the top, then nothing
        ">", b,   b,                 // last line, window back twice
        d,   d,   "j", "j", d, d, d, // half forward to the end, then nothing
        u,   "j", u,   u,   u, u, u, // half back to the top, the last step short
        "<", ">", "<", l,
    };
    // The bottom line one before the last: a window forward then shows two lines.
    script.push_back(">");
    script.insert(script.end(), 22, "k");
    script.insert(script.end(), {f, u, "j", b, l, ">", u, l});
    return script;
}

class MovementOn : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override { o.term = GetParam(); }
    SixtyFiles fx;
    Options o = fx.options_beside_it();
};

TEST_P(MovementOn, LineKeysMoveAndScroll) {
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(shows(s, view, title, read_done));
    run_script(s, view, title, line_script());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(MovementOn, PagingAndJumpKeys) {
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    run_script(s, view, title, paging_script());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, MovementOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

TEST(Movement, FallBacksShowTheSameScreens) {
    // Region scrolling, whole-screen scrolling and repainting must show the
    // same after every key, whatever the model says.
    SixtyFiles fx;
    std::vector<std::string> script = line_script();
    std::vector<std::string> paging = paging_script();
    script.insert(script.end(), paging.begin(), paging.end());
    auto snapshot = [](const Session& s) {
        return s.screen_text() + "cursor " + std::to_string(s.cursor_row()) + "," +
               std::to_string(s.cursor_col());
    };
    std::vector<std::string> on_full;
    for (const std::string& term : terminals) {
        SCOPED_TRACE(term);
        Options o = fx.options_beside_it();
        o.term = term;
        Session& s = fx.start(o).session;
        ASSERT_TRUE(s.wait_idle());
        for (std::size_t i = 0; i < script.size(); ++i) {
            s.send(script[i]);
            ASSERT_TRUE(s.wait_idle());
            if (on_full.size() < script.size())
                on_full.push_back(snapshot(s));
            else
                ASSERT_EQ(snapshot(s), on_full[i])
                    << "after key " << i << " " << ::testing::PrintToString(script[i]);
        }
    }
}

// Every other key bound to a movement does what its script key does, from a
// place where the difference shows.
struct AliasCase {
    const char* label;
    std::string setup; // one key per character
    std::string key;
};

void PrintTo(const AliasCase& c, std::ostream* os) {
    *os << c.label;
}

class KeyAliases : public ::testing::TestWithParam<AliasCase> {};

TEST_P(KeyAliases, MoveLikeTheirCommand) {
    const AliasCase& c = GetParam();
    SixtyFiles fx;
    auto& [s, view, title] = fx.start(fx.options_beside_it());
    ASSERT_TRUE(s.wait_idle());
    std::vector<std::string> setup;
    for (char k : c.setup)
        setup.emplace_back(1, k);
    run_script(s, view, title, setup);
    run_script(s, view, title, {c.key});
}

const std::string on_bottom_row(21, 'j');
const std::string on_top_row_scrolled = std::string(25, 'j') + std::string(21, 'k');

INSTANTIATE_TEST_SUITE_P(
    Movement, KeyAliases,
    ::testing::Values(
        AliasCase{"return", on_bottom_row, "\r"}, AliasCase{"ctrl_n", on_bottom_row, "\x0e"},
        AliasCase{"space", on_bottom_row, " "}, AliasCase{"n", on_bottom_row, "n"},
        AliasCase{"down_arrow", on_bottom_row, "\033OB"},
        AliasCase{"ctrl_p", on_top_row_scrolled, "\x10"},
        AliasCase{"ctrl_y", on_top_row_scrolled, "\x19"}, AliasCase{"p", on_top_row_scrolled, "p"},
        AliasCase{"up_arrow", on_top_row_scrolled, "\033OA"}, AliasCase{"ctrl_v", "", "\x16"},
        AliasCase{"page_down", "", "\033[6~"}, AliasCase{"ctrl_z", ">", "\x1a"},
        AliasCase{"b", ">", "b"}, AliasCase{"escape_v", ">", "\033v"},
        AliasCase{"escape_upper_v", ">", "\033V"}, AliasCase{"page_up", ">", "\033[5~"},
        AliasCase{"escape_less", ">", "\033<"}, AliasCase{"home", ">", "\033OH"},
        AliasCase{"escape_greater", "", "\033>"}, AliasCase{"end", "", "\033OF"}),
    [](const auto& info) { return std::string(info.param.label); });

// What single keys send: only the cursor motion they need, or nothing.
struct BytesCase {
    const char* label;
    std::string setup; // keys that bring the view to the starting point
    std::string key;
    std::string expected; // the bytes the key should send, unless to_line is set
    // When set, the key should send one cursor motion to the name on that line
    // (worked out from the listing, as the name column depends on ls).
    int to_line = -1;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.label;
}

class KeyBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(KeyBytes, SendOnlyWhatIsNeeded) {
    const BytesCase& c = GetParam();
    WorkDir w{"aaa", "bbb", "sp ace", "zzz"};
    Options o = w.options_naming_it();
    // "e" on a file lists it again on its own; the listing command gives it
    // narrower columns: its name then starts elsewhere than its neighbours'.
    o.env = {{"EDITOR", "true"}, {"FOLVA_LISTING", "ls"}};
    Session& s = w.start(o).session;
    ASSERT_TRUE(s.wait_idle());
    const std::vector<std::string>& lines = w.lines;
    ASSERT_EQ(lines.size(), 6u);
    // A listing aligns its names; "sp ace" is listed escaped, in the same column.
    ASSERT_EQ(name_column(lines[4]), name_column(lines[3]));
    // The first key also takes away the "Reading directory" message; "<" on the
    // first line does nothing else.
    s.send("<" + c.setup);
    ASSERT_TRUE(s.wait_idle());
    std::size_t m = s.mark();
    s.send(c.key);
    ASSERT_TRUE(s.wait_idle());
    std::string expected = c.expected;
    if (c.to_line >= 0)
        expected = "\x1b[" + std::to_string(c.to_line + 1) + ";" +
                   std::to_string(name_column(lines[c.to_line]) + 1) + "H";
    EXPECT_EQ(::testing::PrintToString(s.bytes_since(m)), ::testing::PrintToString(expected));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Movement, KeyBytes,
    ::testing::Values(BytesCase{"down_same_column", "", "j", "\n"},
                      BytesCase{"up_same_column", "jj", "k", "\x1b[A"},
                      BytesCase{"down_same_column_escaped_blank", "jj", "j", "\n"},
                      BytesCase{"down_other_column", "jje", "j", "", 3},
                      BytesCase{"up_other_column", "jje", "k", "", 1},
                      BytesCase{"return_on_last_line", ">", "\r", ""},
                      BytesCase{"down_arrow_on_last_line", ">", "\033OB", ""},
                      BytesCase{"first_line_on_first_line", "", "<", ""},
                      BytesCase{"up_on_first_line", "", "\x10", ""},
                      BytesCase{"last_line_on_last_line", ">", ">", ""},
                      BytesCase{"window_forward_with_last_line_shown", "", "\x06", ""},
                      BytesCase{"half_forward_with_last_line_shown", "", "\x04", ""},
                      BytesCase{"window_back_with_first_line_shown", "j", "\x02", ""},
                      BytesCase{"half_back_with_first_line_shown", "j", "\x15", ""},
                      BytesCase{"escape_v_with_first_line_shown", "j", "\033v", ""},
                      BytesCase{"page_down_with_last_line_shown", "", "\033[6~", ""},
                      BytesCase{"unbound_letter", "", "x", "\a"}, BytesCase{"tab", "", "\t", "\a"},
                      BytesCase{"line_feed", "", "\n", "\a"},
                      BytesCase{"escape_x", "", "\033x", "\a"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Movement, VersionShowsOnTheMessageRowUntilTheNextKey) {
    SixtyFiles fx;
    auto& [s, view, title] = fx.start(fx.options_beside_it());
    ASSERT_TRUE(s.wait_idle());
    run_script(s, view, title, {"j", "j", "j"});
    s.send("V");
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(shows(s, view, title, "Folva Version 1.8"));
    run_script(s, view, title, {"j"}); // clears the message row
    s.send("V");
    ASSERT_TRUE(s.wait_idle());
    s.send("x"); // even an unbound key takes the message away
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(shows(s, view, title));
}

TEST(Movement, LongLinesAreCutOrShiftedToShowTheName) {
    WorkDir w;
    // Placeholders first: the directory's own size (and so the listing's
    // columns) may depend on its number of entries, so the name column is
    // measured with all of them there, then the long names are given.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        w.file(name);
    const int prefix = name_column(ls_lines("-al", w.path).back());
    // Lines of exactly 80 and 81 characters, and two long ones: the shifted
    // 120-character line keeps part of its name's column, the 200-character one
    // starts inside its name.
    for (auto [first, line_length] :
         {std::pair{'b', 80}, std::pair{'c', 81}, std::pair{'e', 120}, std::pair{'f', 200}}) {
        std::string name = std::string(1, first) + std::string(line_length - prefix - 1, 'x');
        std::filesystem::rename(w.at(std::string(1, first)), w.at(name));
    }
    std::vector<std::string> lines = ls_lines("-al", w.path);
    ASSERT_EQ(lines.size(), 12u);
    ASSERT_EQ(lines[3].size(), 80u);
    ASSERT_EQ(lines[6].size(), 120u);

    // A short screen so that scrolling lands on the long lines too.
    std::vector<std::string> script(11, "j");
    script.insert(script.end(), 11, "k");
    script.insert(script.end(), {">", "\x02", "\x04", "\x15", "\x06", "<"});
    for (const std::string& term : terminals) {
        SCOPED_TRACE(term);
        Options o = w.options_naming_it();
        o.term = term;
        o.rows = 8;
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        run_script(s, view, title, script);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

struct RereadCase {
    const char* label;
    std::string key;
    int files;         // f100, f101, ... in the directory at first
    std::string moves; // keys to the file to keep current
    std::vector<std::string> add, remove;
    std::string keeps; // the file that should be current afterwards
};

void PrintTo(const RereadCase& c, std::ostream* os) {
    *os << c.label;
}

class Reread : public ::testing::TestWithParam<RereadCase> {};

TEST_P(Reread, KeepsTheCurrentFile) {
    const RereadCase& c = GetParam();
    WorkDir w;
    for (int i = 0; i < c.files; ++i)
        w.file("f" + std::to_string(100 + i));
    auto& [s, view, title] = w.start(w.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(move(s, view, c.moves));
    ASSERT_TRUE(shows(s, view, title));

    for (const auto& name : c.add)
        w.file(name);
    for (const auto& name : c.remove)
        std::filesystem::remove(w.at(name));
    s.send(c.key);
    ASSERT_TRUE(s.wait_idle());
    std::vector<std::string> lines = ls_lines("-al", w.path);
    const int j = index_of_listed(lines, c.keeps);
    view.reread(lines, j);
    EXPECT_TRUE(shows(s, view, title, read_done));
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Movement, Reread,
    ::testing::Values(
        RereadCase{"R_files_added_before", "R", 20, "jjjjjjj", {"a1", "a2", "a3"}, {}, "f105"},
        RereadCase{
            "g_files_added_and_removed_before", "g", 20, "jjjjjjj", {"a1"}, {"f101"}, "f105"},
        // Pushed below the listing rows: the current line goes to the middle row.
        RereadCase{"R_current_pushed_off_screen",
                   "R",
                   40,
                   std::string(20, 'j'),
                   {"a1", "a2", "a3", "a4"},
                   {},
                   "f118"},
        RereadCase{"g_current_far_down", "g", 50, ">kkk", {"zz"}, {}, "f146"},
        // The current file went away: the line at its old place is current.
        RereadCase{"R_current_file_removed", "R", 20, "jjjjj", {}, {"f103"}, "f104"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Movement, RereadOfADirectoryRemovedOrMadeUnreadableKeepsTheListing) {
    struct Case {
        const char* label;
        void (*spoil)(const std::string& dir);
        const char* reason;
    };
    for (const Case& c :
         {Case{"removed", [](const std::string& dir) { std::filesystem::remove_all(dir); },
               "No such file or directory"},
          Case{"mode 0", [](const std::string& dir) { ASSERT_EQ(chmod(dir.c_str(), 0), 0); },
               "Permission denied"}}) {
        SCOPED_TRACE(c.label);
        WorkDir w{"f"};
        Options o = w.options_naming_it();
        o.unprivileged = true; // the owner of everything could still read it
        auto& [s, view, title] = w.start(o);
        ASSERT_TRUE(s.wait_idle());
        c.spoil(w.path);
        for (const char* key : {"R", "g"}) {
            ASSERT_TRUE(settle(s, key));
            EXPECT_TRUE(shows(s, view, title_line(w.path, 80),
                              "couldn't read directory `" + w.path + "': " + c.reason));
        }
        ASSERT_TRUE(settle(s, "j"));
        view.key("j");
        EXPECT_TRUE(shows(s, view, title_line(w.path, 80))) << "still serving keys";
        s.send("q");
        EXPECT_TRUE(ended_cleanly(s));
    }
}

TEST(Movement, KeysTypedInABurstAreTakenInOrder) {
    SixtyFiles files;
    auto& [s, view, title] = files.start(files.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    const std::string keys = "jjjjj\033OBkk\033[6~j\033OA\033[5~jj\033x";
    s.send(keys); // one write, as when text is pasted
    ASSERT_TRUE(s.wait_idle());
    for (const char* key : {"j", "j", "j", "j", "j", "\033OB", "k", "k", "\033[6~", "j", "\033OA",
                            "\033[5~", "j", "j"})
        view.key(key);
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.bytes().substr(s.bytes().size() - 1), "\a"); // ESC x: the bell, last
}

} // namespace
} // namespace e2e
