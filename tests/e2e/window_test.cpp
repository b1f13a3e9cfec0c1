// The window changing under folva: resizes in the listing, at prompts,
// questions, the help screen and outside programs; windows too small to show
// anything; stops and continues from outside.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// 40 files in "d", and one whose line is 100 columns long: current on it, an
// 80-column screen shifts it, a 120-column one shows it whole.
struct Files : WorkDir {
    Files() {
        for (int i = 0; i < 40; ++i)
            file("f" + std::to_string(i / 10) + std::to_string(i % 10));
        std::string shortest = ls_one(path, "f00");
        long_name = "g" + std::string(100 - shortest.size() + 2, 'x');
        file(long_name);
    }
    std::string long_name;
};

// folva started on Files, from beside it.
class ResizeOn : public ::testing::TestWithParam<std::string> {
  protected:
    Options options() const {
        Options o = fx.options_beside_it();
        o.term = GetParam();
        return o;
    }
    Files fx;
};

// After each step, the whole screen as the model says at the window's size.
struct Step {
    std::string keys; // sent and applied to the model one by one
    int rows = 0;     // then the window resized to rows x cols, when not 0
    int cols = 0;
};

TEST_P(ResizeOn, TheListingFollowsTheWindowAndKeysWorkAtTheNewSize) {
    auto& [s, view, title] = fx.start(options());
    ASSERT_TRUE(s.wait_idle());
    const std::vector<Step> steps = {
        {std::string(15, 'j'), 12, 80},       // current below the new lowest row: it goes there
        {"jjkk", 30, 100},                    // larger: the current line keeps its row
        {std::string(20, 'j'), 12, 60},       // narrower and shorter
        {"\x06", 24, 80},                     // a window forward at 12 rows, then back to 24
        {">", 24, 120},                       // the long line: shifted at 80, whole at 120
        {"", 24, 80},                         // and shifted again
        {"\x0c" + std::string(3, 'k'), 0, 0}, // Ctrl-L at the size in use
        {"<\x06\x06\x02", 24, 40},            // narrow: every row keeps its name in view
        {"jjj", 20, 30},
        {">", 24, 80},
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
        ASSERT_TRUE(shows(s, view, title_line(absolute(fx.path), view.cols), ""));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, ResizeOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

TEST(Resize, AViewComeBackToIsShownAtTheSizeOfTheWindowThen) {
    Files fx;
    fx.dir("z_sub");
    auto& [s, view, title] = fx.start(fx.options_beside_it());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "z_sub")); // the lowest listing row
    ASSERT_TRUE(settle(s, "e"));
    s.resize(12, 70);
    ASSERT_TRUE(s.wait_idle());
    ViewModel sub(ls_lines("-al", fx.at("z_sub")), 12, 70);
    EXPECT_TRUE(shows(s, sub, title_line(absolute(fx.at("z_sub")), 70)));
    ASSERT_TRUE(settle(s, "q"));
    view.resize(12, 70);
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.path), 70)));
    ASSERT_TRUE(settle(s, "k"));
    view.key("k");
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.path), 70)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, TooSmallShowsANoticeIgnoresKeysAndComesBackWhole) {
    Files fx;
    auto& [s, view, title] = fx.start(fx.options_beside_it());
    ASSERT_TRUE(s.wait_idle());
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
    EXPECT_TRUE(shows(s, view, title));
    ASSERT_TRUE(settle(s, "j"));
    view.key("j");
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, LinesAndColumnsOfTheEnvironmentStillWinOverTheWindow) {
    Files fx;
    Options o = fx.options_beside_it();
    o.env = {{"LINES", "20"}};
    Session& s = fx.start(o).session;
    ASSERT_TRUE(s.wait_idle());
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(fx.lines, 20, 100);
    EXPECT_TRUE(shows(s, view, title_line(absolute(fx.path), 100)));
    for (int r = 20; r < 30; ++r)
        EXPECT_EQ(s.row(r), "") << "row " << r;
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Sizes beyond what a screen position holds are taken as the largest one.
TEST(Resize, HugeSizesFromTheEnvironmentAreClamped) {
    Files fx;
    for (const char* variable : {"COLUMNS", "LINES"}) {
        SCOPED_TRACE(variable);
        Options o = fx.options_beside_it();
        o.env = {{variable, "2147483647"}};
        Session& s = fx.start(o).session;
        ASSERT_TRUE(s.wait_idle());
        ASSERT_TRUE(settle(s, "jj\x0c"));
        s.resize(30, 100);
        ASSERT_TRUE(s.wait_idle());
        s.send("Q");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.sanitizer_reports(), "");
    }
}

// The screen at its size with line `current` on the row the cursor is on:
// where a line lands depends on when each resize came among the moves, the
// line itself only on the moves.
::testing::AssertionResult shows_line_at_cursor(const Session& s, const Files& fx, int current) {
    ViewModel view(fx.lines, s.rows(), s.cols());
    view.current = current;
    view.row = s.cursor_row();
    if (view.row < 0 || view.row >= view.listing_rows() || view.row > current)
        return ::testing::AssertionFailure()
               << "cursor on row " << view.row << ", line " << current << ":\n"
               << s.screen_text();
    view.first = current - view.row;
    view.last = std::min(view.first + view.listing_rows(), int(view.lines.size())) - 1;
    return shows(s, view, title_line(absolute(fx.path), s.cols()));
}

// Resizes sent at random moments while moves arrive, busy or idle, in the
// middle of a burst or of a key sequence's bytes: whenever folva waits again
// its screen is whole at the window's size then, and the current line is the
// one the moves lead to, none lost or taken twice.
TEST(Resize, AtRandomMomentsAmongKeysNoneIsLostAndEachIsAnswered) {
    Files fx;
    Session& s = fx.start(fx.options_beside_it()).session;
    ASSERT_TRUE(settle(s, "\x0c")); // the message of the start away
    const int last = int(fx.lines.size()) - 1;
    const char* const downs[] = {"j", "\033OB"};
    const char* const ups[] = {"k", "\033OA"};
    std::mt19937 random(1905);
    int current = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        switch (random() % 4) {
        case 0:
        case 1: {
            std::string burst;
            for (int k = 1 + int(random() % 4); k > 0; --k) {
                bool down = random() % 2 == 0;
                burst += (down ? downs : ups)[random() % 2];
                current = std::clamp(current + (down ? 1 : -1), 0, last);
            }
            s.send(burst);
            break;
        }
        case 2: // 5 rows at least: a smaller window takes no keys
            s.resize(5 + int(random() % 26), 30 + int(random() % 91));
            break;
        default:
            ASSERT_TRUE(s.wait_idle());
            ASSERT_TRUE(shows_line_at_cursor(s, fx, current));
        }
    }
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(shows_line_at_cursor(s, fx, current));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// The listing and title as the model says, and on the last row the text of a
// prompt or question with the cursor after it.
::testing::AssertionResult shows_asking(const Session& s, const ViewModel& view,
                                        const std::string& title, const std::string& asked) {
    std::vector<std::string> expected = view.listing();
    expected.push_back(trimmed(title));
    expected.push_back(trimmed(asked));
    if (s.screen() != expected)
        return ::testing::AssertionFailure() << "screen:\n" << s.screen_text();
    if (s.cursor_row() != view.rows - 1 || s.cursor_col() != int(asked.size()))
        return ::testing::AssertionFailure()
               << "cursor at " << s.cursor_row() << "," << s.cursor_col();
    return ::testing::AssertionSuccess();
}

// Files with a pager of the tools; folva at 24x80.
struct AtPrompts : Files {
    // folva started beside Files, with the pager as $PAGER.
    Options options_with_pager(bool job_control = false) const {
        Options o = options_beside_it();
        o.job_control = job_control;
        o.env = {{"PAGER", pager}};
        return o;
    }
    std::string title(int cols) const { return title_line(absolute(path), cols); }
    // Says it started, then waits for the test to let it end.
    std::string pager = tools.script("pager", "touch \"$T/started\"\n"
                                              "while [ ! -e \"$T/go\" ]; do sleep 0.02; done\n");
};

TEST(Resize, APromptIsShownAgainOnTheNewLastRowAndTypingGoesOn) {
    AtPrompts at;
    Session& s = at.start(at.options_with_pager()).session;
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "/f1"));
    s.resize(20, 60);
    ASSERT_TRUE(s.wait_idle());
    ViewModel view(at.lines, 20, 60);
    EXPECT_TRUE(shows_asking(s, view, at.title(60), "(C-g to Abort) Search forward for: f1"));
    ASSERT_TRUE(settle(s, "5\r"));
    view.current = view.row = index_of_name(view.lines, "f15");
    EXPECT_TRUE(shows(s, view, at.title(60)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, AQuestionIsAskedAgainOnTheNewLastRow) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f03"));
    ASSERT_TRUE(settle(s, "d"));
    s.resize(16, 80);
    ASSERT_TRUE(s.wait_idle());
    view.resize(16, 80);
    EXPECT_TRUE(shows_asking(s, view, title, "delete `f03'? (y|n) "));
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_FALSE(exists(at.path + "/f03"));
    view.drop_current();
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, HelpShowsItsPageForTheNewHeight) {
    AtPrompts at;
    Session& s = at.start(at.options_with_pager()).session;
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "?"));
    const std::vector<std::string> first_page = s.screen();
    ASSERT_TRUE(settle(s, " "));
    const std::vector<std::string> second_page = s.screen();
    ASSERT_TRUE(settle(s, "\x08")); // back to the first page

    s.resize(14, 70);
    ASSERT_TRUE(s.wait_idle());
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(s.row(r), first_page[r]) << "row " << r;
    EXPECT_EQ(s.row(12), "----- HELP " + std::string(70 - 11, '-'));
    EXPECT_TRUE(s.reverse_at(12, 69));
    EXPECT_EQ(s.row(13), "Space scrolls forward.  Other keys quit.");
    // Pages are as high as the window is now.
    ASSERT_TRUE(settle(s, " "));
    EXPECT_EQ(s.row(0), first_page[12]);
    ASSERT_TRUE(settle(s, "\x08"));
    EXPECT_EQ(s.row(0), first_page[0]);
    ASSERT_TRUE(settle(s, " "));

    s.resize(30, 80);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row(0), first_page[12]) << "the page still starts where it did";
    EXPECT_EQ(s.row(28), "----- HELP " + std::string(80 - 11, '-'));
    EXPECT_NE(second_page, first_page);
    ASSERT_TRUE(settle(s, "q"));
    EXPECT_TRUE(shows(s, ViewModel(at.lines, 30, 80), at.title(80)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, AfterAnOutsideProgramTheListingIsPaintedAtTheNewSize) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f20"));
    s.send("v");
    ASSERT_TRUE(s.wait_for([&] { return exists(at.tools.path("started")); }));
    s.resize(18, 70);
    at.tools.dir.file("go");
    ASSERT_TRUE(s.wait_idle());
    view.resize(18, 70);
    EXPECT_TRUE(shows(s, view, at.title(70)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(Resize, PressAnyKeyMovesToTheNewLastRowOverTheProgramsOutput) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager());
    ASSERT_TRUE(s.wait_idle());
    s.send("!" + at.pager + "\r");
    ASSERT_TRUE(s.wait_for([&] { return exists(at.tools.path("started")); }));
    s.resize(18, 70);
    at.tools.dir.file("go");
    ASSERT_TRUE(s.wait_idle()) << s.screen_text();
    EXPECT_EQ(s.row(17), "Press Any Key to Continue");
    EXPECT_EQ(s.cursor_row(), 17);
    ASSERT_TRUE(settle(s, "x"));
    view.resize(18, 70);
    EXPECT_TRUE(shows(s, view, at.title(70)));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// Stops from outside, as a job-control shell sends them.
TEST(JobControl, AStopGivesTheTerminalBackAndAContinueTakesItAgainAtTheNewSize) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager(true));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f30"));
    ASSERT_TRUE(raw(s.settings_now()));

    s.kill(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped());
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    s.resize(20, 70); // while stopped

    s.kill(SIGCONT);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(raw(s.settings_now()));
    view.resize(20, 70);
    EXPECT_TRUE(shows(s, view, at.title(70)));
    ASSERT_TRUE(settle(s, "j"));
    view.key("j");
    EXPECT_TRUE(shows(s, view, at.title(70)));
    // Stopped again, at a prompt: the prompt comes back with what was typed.
    ASSERT_TRUE(settle(s, "/f3"));
    s.kill(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped());
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    s.kill(SIGCONT);
    ASSERT_TRUE(s.wait_idle());
    // The cursor followed the typing to the first match.
    found_at(view, index_of_listed(view.lines, "f32"));
    EXPECT_TRUE(shows_asking(s, view, at.title(70), "(C-g to Abort) Search forward for: f3"));
    ASSERT_TRUE(settle(s, "5\r"));
    EXPECT_EQ(name_of(s.row(s.cursor_row())), "f35");
    s.send("Q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(JobControl, AContinueAfterAStopFolvaCannotCatchRepaints) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager(true));
    ASSERT_TRUE(s.wait_idle());
    s.kill(SIGSTOP);
    ASSERT_TRUE(s.wait_stopped());
    std::size_t mark = s.mark();
    s.kill(SIGCONT);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_NE(painted_text(s.bytes_since(mark)).find(absolute(at.path)), std::string::npos)
        << "the title painted again";
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(JobControl, AStopWhileAProgramRunsLeavesTheTerminalToTheProgram) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager(true));
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f10"));
    s.send("v");
    ASSERT_TRUE(s.wait_for([&] { return exists(at.tools.path("started")); }));
    const termios programs = s.settings_now();
    const std::size_t mark = s.mark();
    s.kill(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped());
    EXPECT_EQ(s.bytes_since(mark), "") << "folva wrote over the program's screen";
    EXPECT_TRUE(same_modes(s.settings_now(), programs));
    s.kill(SIGCONT);
    at.tools.dir.file("go");
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(raw(s.settings_now()));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

// The print, group and mode commands run their program with the screen and
// raw mode kept: a stop meanwhile is folva's to answer.
TEST(JobControl, AStopWhileAProgramRunsBehindTheListingGivesTheTerminalBack) {
    AtPrompts at;
    Options o = at.options_with_pager(true);
    o.env.push_back({"FOLVAPRT", at.pager});
    auto& [s, view, title] = at.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f10"));
    s.send("P");
    ASSERT_TRUE(s.wait_for([&] { return exists(at.tools.path("started")); }));
    s.kill(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped());
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    s.resize(20, 70);
    std::size_t mark = s.mark();
    s.kill(SIGCONT);
    at.tools.dir.file("go");
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(raw(s.settings_now()));
    view.resize(20, 70);
    EXPECT_TRUE(shows(s, view, at.title(70))); // repainted whole, as after a resize
    std::string painted = painted_text(s.bytes_since(mark));
    std::size_t first_title = painted.find(absolute(at.path));
    EXPECT_EQ(painted.find(absolute(at.path), first_title + 1), std::string::npos)
        << "one stop and continue, one repaint";
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(JobControl, AStopAtPressAnyKeyGivesTheTerminalBack) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager(true));
    ASSERT_TRUE(s.wait_idle());
    s.send("!true\r");
    ASSERT_TRUE(s.wait_for_text("Press Any Key to Continue"));
    ASSERT_TRUE(s.wait_idle());
    s.kill(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped());
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    s.kill(SIGCONT);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(raw(s.settings_now()));
    EXPECT_EQ(s.row(23), "Press Any Key to Continue");
    ASSERT_TRUE(settle(s, "x"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST(JobControl, CtrlZPagesBackAndDoesNotStop) {
    AtPrompts at;
    auto& [s, view, title] = at.start(at.options_with_pager(true));
    ASSERT_TRUE(s.wait_idle());
    for (const char* key : {">", "\x1a"}) {
        ASSERT_TRUE(settle(s, key));
        view.key(key);
    }
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
