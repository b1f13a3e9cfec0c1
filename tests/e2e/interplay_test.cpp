// The features together: what one command does to a line must keep what the
// others show on it (tags, colours, the current line's underline, what a
// view hides), and views that follow the disk must keep to all of them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string colour_term = "folva-colour";
const std::string txt_colours = "*.txt=36";

// A copy over a file of the view lists that file's line again: the line
// keeps its colour where the name moves along the row.
TEST(Interplay, ACopyOverAListedFileKeepsItsLookOnScreen) {
    // With ls listing each file again in its own columns, the name moves
    // along its row.
    const std::string big(100, 'x');
    WorkDir w{{"a.txt", big}, {"b.txt", "old\n"}};
    Options o = w.options();
    o.term = colour_term;
    o.env = {{"LS_COLORS", txt_colours}, {"FOLVA_LISTING", "ls"}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    const int b_row = 3;
    int name_col = static_cast<int>(s.row(b_row).find("b.txt"));
    const std::string plain_name = s.look_at(b_row, name_col);
    ASSERT_NE(plain_name.find("fg:6"), std::string::npos) << plain_name;
    ASSERT_TRUE(settle(s, "jjcb.txt\ry"));
    ASSERT_EQ(contents_of(w.at("b.txt")), big);
    name_col = static_cast<int>(s.row(b_row).find("b.txt"));
    EXPECT_EQ(s.look_at(b_row, name_col), plain_name) << s.screen_text();
}

void make_file(const std::string& path, const std::string& contents = "") {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(contents.c_str(), file);
    std::fclose(file);
}

// The names on the listing rows, top to bottom.
std::vector<std::string> names_shown(const Session& s) {
    std::vector<std::string> names;
    for (int row = 0; row < s.rows() - 2; ++row)
        if (!s.row(row).empty())
            names.push_back(listed_name(s.row(row)));
    return names;
}

// Waits until the listing rows show the names.
::testing::AssertionResult comes_to_names(Session& s, const std::vector<std::string>& names) {
    s.wait_for([&] { return names_shown(s) == names; });
    if (names_shown(s) == names && s.wait_idle())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s.screen_text();
}

// A filtered view follows its directory for hidden lines as for shown ones:
// a hidden file changed is listed again in its place (the directory's own
// line, hidden by most filters, too), one made lands in its sorted place
// among every line, one removed goes; and when the last line shown goes,
// every line is shown.
TEST(Interplay, AFilteredViewFollowsItsHiddenLinesToo) {
    WorkDir w{"apple", "banana", "cherry", "grape", "mango"};
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "|an\r"));
    ASSERT_TRUE(comes_to_names(s, {"banana", "mango"}));

    make_file(w.at("cherry"), "changed\n");
    make_file(w.at("dz"));
    make_file(w.at("anchovy"));
    unlink(w.at("grape").c_str());
    ASSERT_TRUE(comes_to_names(s, {"anchovy", "banana", "mango"}));
    ASSERT_TRUE(settle(s, "="));
    EXPECT_EQ(s.row(s.rows() - 1), "line 2 of 3 (8 in all)");
    ASSERT_TRUE(settle(s, "|\r"));
    EXPECT_EQ(names_shown(s), (std::vector<std::string>{".", "..", "anchovy", "apple", "banana",
                                                        "cherry", "dz", "mango"}));
    EXPECT_NE(s.screen_text().find(ls_one(w.path, "cherry").substr(0, 10)), std::string::npos);

    ASSERT_TRUE(settle(s, "|an\r"));
    for (const char* name : {"anchovy", "banana", "mango"})
        unlink(w.at(name).c_str());
    EXPECT_TRUE(comes_to_names(s, {".", "..", "apple", "cherry", "dz"}));
    EXPECT_EQ(s.row(s.rows() - 2).find("|an"), std::string::npos) << s.screen_text();
}

// On a narrow screen what the view hides and the tag count follow the end
// of the directory's name: they take at most half the room it leaves, cut
// at their end, so that the title still tells the directory.
TEST(Interplay, ANarrowTitleKeepsTheEndOfTheNameBesideWhatTheViewHides) {
    WorkDir w{".dot", "apple", "banana"};
    Options o = w.options();
    o.cols = 40;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    const std::string name = absolute(w.path);
    const int title_row = s.rows() - 2;
    ASSERT_TRUE(settle(s, "|an\r"));
    // "----- Folva: " leaves 26 columns: the name's end takes what the
    // words after it leave, and at least 13 with its '!'.
    EXPECT_EQ(s.row(title_row), "----- Folva: !" + name.substr(name.size() - 20) + "  |an");
    ASSERT_TRUE(settle(s, ".t"));
    EXPECT_EQ(s.row(title_row), "----- Folva: !" + name.substr(name.size() - 12) + "  (dotfiles h");
    // Wide enough, all of it.
    s.resize(24, 120);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(title_row).find(name + "  (dotfiles hidden)  |an  (1 tagged) -"), 13u)
        << s.row(title_row);
}

} // namespace
} // namespace e2e
