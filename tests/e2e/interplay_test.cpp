// The features together: what one command does to a line must keep what the
// others show on it (tags, colours, the current line's underline, what a
// view hides), and views that follow the disk must keep to all of them.
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
} // namespace e2e
