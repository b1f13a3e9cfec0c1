// The window changing under folva: resizes in the listing, at prompts,
// questions, the help screen and outside programs; windows too small to show
// anything; stops and continues from outside.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// 40 files in "d", and one whose line is 100 columns long: current on it, an
// 80-column screen shifts it, a 120-column one shows it whole.
struct Files {
    Files() {
        dir = tmp.dir("d");
        for (int i = 0; i < 40; ++i)
            tmp.file("d/f" + std::to_string(i / 10) + std::to_string(i % 10));
        std::string shortest = ls_one(dir, "f00");
        long_name = "g" + std::string(100 - shortest.size() + 2, 'x');
        tmp.file("d/" + long_name);
        lines = ls_lines("-al", dir);
    }
    TempDir tmp;
    std::string dir;
    std::string long_name;
    std::vector<std::string> lines;
};

class ResizeOn : public ::testing::TestWithParam<std::string> {
  protected:
    Options options() const {
        Options o;
        o.term = GetParam();
        o.args = {"d"};
        o.cwd = fx.tmp.path();
        return o;
    }
    std::string title(int cols) const { return title_line(absolute(fx.dir), cols); }
    Files fx;
};

// After each step, the whole screen as the model says at the window's size.
struct Step {
    std::string keys; // sent and applied to the model one by one
    int rows = 0;     // then the window resized to rows x cols, when not 0
    int cols = 0;
};

TEST_P(ResizeOn, TheListingFollowsTheWindowAndKeysWorkAtTheNewSize) {
    Session s(options());
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines, 24, 80);
    const std::vector<Step> steps = {
        {std::string(15, 'j'), 12, 80},       // current below the new lowest row: it goes there
        {"jjkk", 30, 100},                    // larger: the current line keeps its row
        {std::string(20, 'j'), 12, 60},       // narrower and shorter
        {"\x06", 24, 80},                     // a window forward at 12 rows, then back to 24
        {">", 24, 120},                       // the long line: shifted at 80, whole at 120
        {"", 24, 80},                         // and shifted again
        {"\x0c" + std::string(3, 'k'), 0, 0}, // Ctrl-L at the size in use
        {"<\x06\x06\x02", 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step.keys) + " then " + std::to_string(step.rows) +
                     "x" + std::to_string(step.cols));
        for (char key : step.keys) {
            ASSERT_TRUE(settle(s, std::string(1, key)));
            view.key(std::string(1, key));
        }
        if (step.rows > 0) {
            s.resize(step.rows, step.cols);
            ASSERT_TRUE(s.wait_idle());
            view.resize(step.rows, step.cols);
        }
        // A resize repaints the message row blank, as Ctrl-L does.
        ASSERT_TRUE(shows(s, view, title(view.cols), ""));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, ResizeOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

TEST(Resize, TooSmallShowsANoticeIgnoresKeysAndComesBackWhole) {
    Files fx;
    Options o;
    o.args = {"d"};
    o.cwd = fx.tmp.path();
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines, 24, 80);
    ASSERT_TRUE(settle(s, "jjj"));
    for (int i = 0; i < 3; ++i)
        view.key("j");
    struct Small {
        int rows, cols;
        std::string notice;
    };
    for (const Small& small : {Small{4, 80, "Window too small"}, Small{1, 80, "Window too small"},
                               Small{3, 8, "Window"}, Small{4, 1, ""}}) {
        SCOPED_TRACE(std::to_string(small.rows) + "x" + std::to_string(small.cols));
        s.resize(small.rows, small.cols);
        ASSERT_TRUE(s.wait_idle());
        std::vector<std::string> expected(small.rows);
        expected[0] = small.notice;
        EXPECT_EQ(s.screen(), expected);
        ASSERT_TRUE(settle(s, "jQ")); // not taken: the listing cannot be seen
    }
    s.resize(24, 80);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.dir), 80)));
    ASSERT_TRUE(settle(s, "j"));
    view.key("j");
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.dir), 80)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, LinesAndColumnsOfTheEnvironmentStillWinOverTheWindow) {
    Files fx;
    Options o;
    o.args = {"d"};
    o.cwd = fx.tmp.path();
    o.env = {{"LINES", "20"}};
    Session s(o);
    ASSERT_TRUE(s.wait_idle());
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines, 20, 100);
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.dir), 100)));
    for (int r = 20; r < 30; ++r)
        EXPECT_EQ(s.row(r), "") << "row " << r;
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Sizes beyond what a screen position holds are taken as the largest one.
TEST(Resize, HugeSizesFromTheEnvironmentAreClamped) {
    Files fx;
    for (const char* variable : {"COLUMNS", "LINES"}) {
        SCOPED_TRACE(variable);
        Options o;
        o.args = {"d"};
        o.cwd = fx.tmp.path();
        o.env = {{variable, "2147483647"}};
        Session s(o);
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(settle(s, "jj\x0c"));
        s.resize(30, 100);
        ASSERT_TRUE(s.wait_idle());
        s.send("Q");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

} // namespace
} // namespace e2e
