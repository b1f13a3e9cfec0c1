// Names in the colours of ls: every cell of every row as `ls --color=always
// -al` shows it, for a tree of every file type, mode and a few suffixes,
// under the LS_COLORS of dircolors and a hand-made one; the current line
// underlined; and the bytes: none more without LS_COLORS, none for colour
// where nothing changes colour.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string colour_term = "folva-colour";

// Every kind of file ls colours apart.
struct ColourTree : WorkDir {
    ColourTree()
        : WorkDir{"plain",   "run",   "setuid",      "setgid",    "linked",
                  "a.txt",   "B.TXT", "pack.tar.gz", "photo.JPG", "a b.txt",
                  "backup~", "sub/",  "sticky/",     "open/",     "both/"} {
        chmod(at("run").c_str(), 0755);
        chmod(at("setuid").c_str(), 04644);
        chmod(at("setgid").c_str(), 02755);
        chmod(at("sticky").c_str(), 01755);
        chmod(at("open").c_str(), 0757);
        chmod(at("both").c_str(), 01777);
        link(at("linked").c_str(), at("linked2").c_str());
        WorkDir::symlink("plain", "to-plain");
        WorkDir::symlink("sub", "to-sub");
        WorkDir::symlink("a.txt", "to-text");
        WorkDir::symlink("run", "to-run");
        WorkDir::symlink("nowhere", "orphan");
        WorkDir::symlink("/dev/null", "to-null");
        mkfifo(at("pipe").c_str(), 0644);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socket_name = at("sock");
        if (socket_name.size() < sizeof address.sun_path) {
            socket_name.copy(address.sun_path, socket_name.size());
            bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        close(fd);
    }
};

// The value dircolors gives for its own database.
std::string dircolors_value() {
    std::string text = output_of("TERM=xterm dircolors -b");
    std::size_t from = text.find('\'');
    std::size_t to = text.find('\'', from + 1);
    return from == std::string::npos || to == std::string::npos
               ? ""
               : text.substr(from + 1, to - from - 1);
}

// Every code the classes have, some given with escapes, a suffix in two cases
// (the later wins), link names as their targets, orphans and missing targets.
const std::string hand_made = "di=01;34:ln=target:or=01;31:mi=05;33:ex=32:*.TXT=35:*.txt=36:"
                              "mh=04;33:su=30;41:sg=30;46:tw=01;42:ow=34:st=44:pi=33;40:"
                              "so=35:cd=01;33:*.gz=31:*~=90:lc=\\e[:rc=m:rs=0";

// ls --color=always -al in dir under the colours, on a screen as wide as
// folva's and tall enough for every line. Without LS_COLORS, ls has colours
// of its own only for the terminals it knows, as xterm.
struct LsScreen {
    LsScreen(const std::string& dir, const std::optional<std::string>& ls_colors, int rows) {
        Options o;
        o.term = "xterm";
        o.rows = rows;
        o.program = "/bin/sh";
        o.args = {"-c", "ls --color=always -alb; printf END; exec sleep 30"};
        o.cwd = dir;
        o.env = {{"LS_COLORS", ls_colors}};
        session.emplace(o);
        session->wait_for_text("END");
    }
    std::optional<Session> session;
};

// Each listing row of folva looks, cell by cell, as ls's row of the same
// line; the current line's underline and a tagged name's reverse apart.
::testing::AssertionResult looks_as_ls(Session& folva, Session& ls, int lines, int current = 0,
                                       int tagged = -1) {
    for (int row = 0; row < lines; ++row) {
        const std::string text = folva.row(row);
        if (text != ls.row(row + 1))
            return ::testing::AssertionFailure()
                   << "row " << row << " is `" << text << "', ls has `" << ls.row(row + 1) << "'";
        for (int col = 0; col < static_cast<int>(text.size()); ++col) {
            const bool exact = row != current && row != tagged;
            std::string mine = folva.look_at(row, col, exact);
            std::string theirs = ls.look_at(row + 1, col, exact);
            if (mine != theirs)
                return ::testing::AssertionFailure()
                       << "`" << text << "' column " << col << " (`" << text[col] << "'): " << mine
                       << ", ls: " << theirs;
        }
    }
    return ::testing::AssertionSuccess();
}

struct ColourCase {
    const char* label;
    std::optional<std::string> ls_colors; // nullopt: unset
    const char* folva_color;              // or null
    bool ls_lister = false;               // the lines from ls, not folva's own lister
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.label;
}

class ColoursAsLs : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColoursAsLs, EveryNameAndTargetInTheColourLsGivesIt) {
    const ColourCase& c = GetParam();
    ColourTree tree;
    const std::optional<std::string> ls_colors =
        c.ls_colors && *c.ls_colors == "dircolors" ? dircolors_value() : c.ls_colors;
    Options o = tree.options();
    o.rows = 40;
    o.term = colour_term;
    o.env = {{"LS_COLORS", ls_colors},
             {"FOLVA_COLOR", c.folva_color ? c.folva_color : std::optional<std::string>()}};
    if (c.ls_lister)
        o.env.push_back({"FOLVA_LISTING", "ls"});
    auto& [s, view, title] = tree.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(shows(s, view, title, read_done));
    LsScreen ls(tree.path, ls_colors, 40);
    const int lines = static_cast<int>(view.lines.size());
    EXPECT_TRUE(looks_as_ls(s, *ls.session, lines));
    // The current line underlined across its width.
    for (int col = 0; col < static_cast<int>(s.row(0).size()); ++col)
        ASSERT_NE(s.look_at(0, col).find("underline"), std::string::npos) << "column " << col;
    // Moved, tagged, the names keep their colours and the underline follows.
    ASSERT_TRUE(settle(s, "jjjtj"));
    EXPECT_TRUE(looks_as_ls(s, *ls.session, lines, 5, 3));
    EXPECT_NE(s.look_at(5, 0).find("underline"), std::string::npos);
    EXPECT_EQ(s.look_at(4, 0).find("underline"), std::string::npos);
    EXPECT_TRUE(s.reverse_at(3, view.lines[3].size() - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ColoursAsLs,
    ::testing::Values(ColourCase{"dircolors", "dircolors", nullptr},
                      ColourCase{"hand_made", hand_made, nullptr},
                      ColourCase{"hand_made_lines_from_ls", hand_made, nullptr, true},
                      ColourCase{"empty_gives_the_defaults", "", nullptr},
                      ColourCase{"always_without_ls_colors", std::nullopt, "always"}),
    [](const auto& info) { return std::string(info.param.label); });

// folva's bytes for its first screen and two keys.
std::string bytes_for(const ColourTree& tree, const std::string& term,
                      std::vector<std::pair<std::string, std::optional<std::string>>> env,
                      const std::string& keys = "j") {
    Options o = tree.options();
    o.term = term;
    o.env = std::move(env);
    Session s(o);
    if (!s.wait_idle() || !settle(s, keys))
        return "(did not settle)";
    return s.bytes();
}

// Without LS_COLORS, or with colours refused, not one byte changes: the same
// as on the terminal without colours.
TEST(Colours, WithoutThemTheBytesAreTheSameAsOnAPlainTerminal) {
    ColourTree tree;
    const std::string plain = bytes_for(tree, "folva-full", {});
    ASSERT_EQ(plain.find("\033[0"), std::string::npos);
    EXPECT_EQ(bytes_for(tree, colour_term, {}), plain);
    EXPECT_EQ(bytes_for(tree, colour_term, {{"LS_COLORS", hand_made}, {"FOLVA_COLOR", "never"}}),
              plain);
    // A value ls cannot read shows no colours, as with ls.
    EXPECT_EQ(bytes_for(tree, colour_term, {{"LS_COLORS", "zz=1:di=34"}}), plain);
    // No colours on a terminal without them, and no underline either.
    EXPECT_EQ(bytes_for(tree, "folva-full", {{"LS_COLORS", hand_made}}), plain);
    EXPECT_EQ(bytes_for(tree, "folva-underline", {{"FOLVA_CURSOR_LINE", "off"}}), plain);
}

// Moving sends no colour where nothing changes colour: without the underline,
// a move is a cursor motion; with it, the two rows alone are written again.
TEST(Colours, AMoveSendsOnlyWhatChanges) {
    ColourTree tree;
    std::string plain_first;
    for (const auto& [cursor_line, two_rows] :
         std::vector<std::pair<std::string, bool>>{{"off", false}, {"", true}}) {
        SCOPED_TRACE(cursor_line);
        Options o = tree.options();
        o.term = colour_term;
        o.env = {{"LS_COLORS", hand_made}, {"FOLVA_CURSOR_LINE", cursor_line}};
        auto& [s, view, title] = tree.start(o);
        ASSERT_TRUE(s.wait_idle());
        // The first screen writes the same text, underlined or not: the
        // current line once.
        const std::string first = painted_text(s.bytes());
        if (!two_rows)
            plain_first = first;
        else
            EXPECT_EQ(first, plain_first);
        std::size_t mark = s.mark();
        ASSERT_TRUE(settle(s, "jj"));
        const std::string sent = s.bytes_since(mark);
        const std::string text = painted_text(sent);
        if (!two_rows) {
            EXPECT_EQ(text, "") << "a move without underline is a motion";
            EXPECT_EQ(sent.find("m"), std::string::npos) << ::testing::PrintToString(sent);
        } else {
            // ".." down to "B.TXT": rows 0, 1 and 2 each written once more
            // (the middle one twice: once under the line, once not).
            EXPECT_EQ(text, view.lines[0] + view.lines[1] + view.lines[1] + view.lines[2]);
        }
        // The underline goes with the cursor: only row 2 has it.
        EXPECT_EQ(s.look_at(0, 0).find("underline"), std::string::npos);
        EXPECT_EQ(s.look_at(1, 0).find("underline"), std::string::npos);
        EXPECT_EQ(s.look_at(2, 0).find("underline") != std::string::npos, two_rows);
    }
}

// FOLVA_CURSOR_LINE=on underlines on a terminal without colours, names plain.
TEST(Colours, TheUnderlineAloneWhereAsked) {
    WorkDir w{"a", "b"};
    Options o = w.options();
    o.term = "folva-underline";
    o.env = {{"FOLVA_CURSOR_LINE", "on"}, {"LS_COLORS", hand_made}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(move(s, view, "jj"));
    EXPECT_TRUE(shows(s, view, title));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < static_cast<int>(view.lines[row].size()); ++col)
            EXPECT_EQ(s.look_at(row, col), row == 2 ? "fg:- bg:- underline" : "fg:- bg:-")
                << row << "," << col;
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// The rows underlined at their first column.
std::vector<int> underlined_rows(Session& s) {
    std::vector<int> rows;
    for (int row = 0; row < s.rows() - 2; ++row)
        if (!s.row(row).empty() && s.look_at(row, 0).find("underline") != std::string::npos)
            rows.push_back(row);
    return rows;
}

// Whatever a command does to the rows (a line made, removed, listed again,
// tagged, scrolled, the view read again, another opened and left), the
// current line alone is underlined, across its whole row, with colours.
TEST(Colours, TheCurrentLineAloneIsUnderlinedAfterEveryCommand) {
    WorkDir w{"sub/"};
    for (int i = 10; i < 40; ++i)
        w.file("f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ""));
    Options o = w.options();
    o.term = colour_term;
    o.env = {{"LS_COLORS", hand_made}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    const char* steps[] = {
        "jjj",  "Nnew\r", "cf12\rcopy\r", "dy",      "rmoved\r", "Mg+w\r", "t",      "Tf2\r", "T\r",
        "\x06", "\x02",   "\x04",         "\x15",    ">",        "<",      "/f33\r", "R",     "Ot",
        "Oa",   "=",      "kkk",          "/sub\rl", "q",        "\x0c",   "-",      "q",
    };
    for (const char* keys : steps) {
        SCOPED_TRACE(::testing::PrintToString(std::string(keys)));
        ASSERT_TRUE(settle(s, keys)) << s.screen_text();
        const int row = s.cursor_row();
        EXPECT_EQ(underlined_rows(s), std::vector<int>{row}) << s.screen_text();
        const int last = static_cast<int>(s.row(row).size()) - 1;
        EXPECT_NE(s.look_at(row, last).find("underline"), std::string::npos);
    }
}

} // namespace
} // namespace e2e
