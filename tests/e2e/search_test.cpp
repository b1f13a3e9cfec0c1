// Finding a file by a piece of its name, forward and backward: where the
// match lands on the screen, what is sent to show it, the remembered
// pattern, and the prompts.
#include <algorithm>
#include <sstream>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string no_match = "no match";
const std::string forward_prompt = "(C-g to Abort) Search forward for: ";
const std::string backward_prompt = "(C-g to Abort) Search backward for: ";

// ".", "..", a link "alink" to a file that is not there, f00 .. f59 and
// "my file": 64 lines, so that matches lie on, below and above the screen,
// and the list can end anywhere on it.
struct Files : WorkDir {
    Files() {
        symlink("dangling_target", "alink");
        for (int i = 0; i < 60; ++i)
            file("f" + std::to_string(i / 10) + std::to_string(i % 10));
        file("my file");
    }
};

struct Step {
    std::string key;      // "/" or "\\", or a movement key without a search
    std::string pattern;  // typed at the prompt
    std::string found;    // the listed name of the line found; empty: "no match"
    bool wrapped = false; // found round an end of the listing
};

std::ostream& operator<<(std::ostream& os, const Step& step) {
    return os << step.key << '"' << step.pattern << "\" -> "
              << (step.found.empty() ? no_match : step.found);
}

// Runs each step and compares the whole screen with the model after it.
void run_steps(Session& s, ViewModel& view, const std::string& dir,
               const std::vector<Step>& steps) {
    const std::string title = title_line(absolute(dir), view.cols);
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step));
        if (step.key != "/" && step.key != "\\") {
            s.send(step.key);
            ASSERT_TRUE(s.wait_idle());
            view.key(step.key);
            ASSERT_TRUE(shows(s, view, title));
            continue;
        }
        s.send(step.key + step.pattern + "\r");
        ASSERT_TRUE(s.wait_idle());
        if (!step.found.empty())
            found_at(view, index_of_listed(view.lines, step.found));
        ASSERT_TRUE(shows(s, view, title,
                          step.found.empty() ? no_match
                          : step.wrapped     ? "Search wrapped"
                                             : ""));
    }
}

class SearchOn : public ::testing::TestWithParam<std::string> {
  protected:
    Options options(int rows = 24) const {
        Options o = fx.options_naming_it();
        o.term = GetParam();
        o.rows = rows;
        return o;
    }
    Files fx;
};

TEST_P(SearchOn, MatchesOnTheScreenMoveTheCursorAndOthersLandOnTheTopRow) {
    auto& [s, view, title] = fx.start(options());
    ASSERT_TRUE(s.wait_idle());
    run_steps(s, view, fx.path,
              {
                  {"/", "f05", "f05"},  // on the screen, below
                  {"\\", "f01", "f01"}, // on the screen, above
                  {"/", "f30", "f30"},  // below the screen: the rows are full
                  {"/", "f5", "f50"},   // on the screen, a row above the lowest
                  {"/", "", "f51"},     // the same pattern again: the lowest row
                  {"/", "", "f52"},     // just below the screen: the list ends early
                  {"\\", "f4", "f49"},  // above the screen: the list still ends early
                  {"\\", "f0", "f09"},  // above the screen: the rows are full again
                  {"\\", "", "f08"},    // the line just above the screen
                  {"/", " my", "my\\ file"},
                  {"\\", "f1", "f19"}, // far above
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(SearchOn, NothingFoundLeavesTheViewAlone) {
    auto& [s, view, title] = fx.start(options());
    ASSERT_TRUE(s.wait_idle());
    run_steps(s, view, fx.path,
              {
                  // Before any pattern, an empty answer finds nothing.
                  {"/", "", ""},
                  {"\\", "", ""},
                  {"/", "f05", "f05"},
                  // A pattern in no name, either way; remembered all the same.
                  {"/", "zz", ""},
                  {"\\", "", ""},
                  {"/", "f3", "f30"},
                  {"\\", "nothere", ""},
                  {"/", "", ""},
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(SearchOn, AMatchOnTheScreenSendsOnlyTheCursorMotion) {
    Session& s = fx.start(options()).session;
    ASSERT_TRUE(s.wait_idle());
    const std::string clear_prompt = "\x1b[24;1H\x1b[K";
    struct {
        std::string keys;
        std::string found;
        bool on_screen;
    } cases[] = {{"/f05", "f05", true},
                 {"\\f0", "f04", true},
                 // For comparison: off the screen, the rows are repainted.
                 {"/my", "my\\ file", false},
                 {"\\f1", "f19", false}};
    int first = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        s.send(c.keys);
        ASSERT_TRUE(s.wait_idle());
        std::size_t m = s.mark();
        s.send("\r");
        ASSERT_TRUE(s.wait_idle());
        int index = index_of_listed(fx.lines, c.found);
        if (!c.on_screen)
            first = index;
        const std::string motion = "\x1b[" + std::to_string(index - first + 1) + ";" +
                                   std::to_string(name_column(fx.lines[index]) + 1) + "H";
        std::string bytes = s.bytes_since(m);
        if (c.on_screen) {
            EXPECT_EQ(::testing::PrintToString(bytes),
                      ::testing::PrintToString(clear_prompt + motion));
        } else {
            // The listing rows only: neither the title nor the whole screen.
            EXPECT_TRUE(bytes.starts_with(clear_prompt)) << ::testing::PrintToString(bytes);
            EXPECT_EQ(bytes.find("Folva:"), std::string::npos);
            EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
            EXPECT_TRUE(bytes.ends_with(motion)) << ::testing::PrintToString(bytes);
        }
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(SearchOn, PromptsShowTheAbortHintAndCtrlGPutsTheCursorBack) {
    auto& [s, view, title] = fx.start(options());
    ASSERT_TRUE(s.wait_idle());
    run_steps(s, view, fx.path, {{"/", "f07", "f07"}});
    for (const auto& [key, prompt] : {std::pair{std::string("/"), forward_prompt},
                                      std::pair{std::string("\\"), backward_prompt}}) {
        SCOPED_TRACE(key);
        s.send(key);
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.row(23) + " ", prompt);
        EXPECT_EQ(s.cursor_row(), 23);
        EXPECT_EQ(s.cursor_col(), int(prompt.size()));
        s.send("f0");
        ASSERT_TRUE(s.wait_idle());
        EXPECT_EQ(s.row(23), prompt + "f0");
        EXPECT_EQ(s.cursor_col(), int(prompt.size()) + 2);
        s.send("\x07");
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(shows(s, view, title, "Aborted"));
    }
    // An aborted answer is not remembered: "f0" would find f08, "f07" the
    // current line alone, round the ends.
    run_steps(s, view, fx.path, {{"/", "", "f07", true}});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_P(SearchOn, ALongLineIsShiftedWhileCurrentOnly) {
    WorkDir w{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "z1", "z2"};
    w.file("m" + std::string(100, 'x'));
    Options o = options(8); // six listing rows
    o.args = {w.path};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_EQ(w.lines.size(), 13u);
    ASSERT_GT(w.lines[10].size(), 80u);
    const std::string long_name = "m" + std::string(100, 'x');
    run_steps(s, view, w.path,
              {
                  {"/", "mxx", long_name}, // below the screen, shifted on row 0
                  {"/", "z1", "z1"},       // on the screen: the long line is cut again
                  {"\\", "x", long_name},  // shifted again
                  {"/", "qqq", ""},        // nothing found: still shifted
                  {"\\", "a7", "a7"},      // above the screen, the long line on it
                  {"/", "xx", long_name},  // on the screen, shifted
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, SearchOn, ::testing::ValuesIn(terminals),
                         [](const auto& info) { return short_name(info.param); });

TEST(Search, MatchesTheNameAsTheFileSystemKnowsIt) {
    Files fx;
    auto& [s, view, title] = fx.start(fx.options_naming_it());
    ASSERT_TRUE(s.wait_idle());
    // The owner column of the files' lines: folva must not look there.
    std::istringstream fields(fx.lines[index_of_listed(fx.lines, "f00")]);
    std::string mode, links, owner;
    fields >> mode >> links >> owner;
    run_steps(s, view, fx.path,
              {
                  {"/", "alink", "alink"},           // a link's own name is searched
                  {"\\", "dangling", "alink", true}, // and so is its target
                  {"<", "", ""},
                  {"/", "link ", ""}, // but not the arrow between them
                  {"/", "dangling", "alink"},
                  {"/", owner, ""},          // nor is the owner column
                  {"/", "-rw", ""},          // nor the mode
                  {"/", "\\", ""},           // the escape is not in the name
                  {"/", "y f", "my\\ file"}, // an escaped blank is a blank
                  {"\\", " f3", "f39"},      // a leading blank: the name's start
                  {"\\", " 3", ""},          // not inside it
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
