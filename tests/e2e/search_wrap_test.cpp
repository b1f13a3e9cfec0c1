// Searching round the ends of the listing, with regard to case only for a
// pattern with an upper-case letter, repeated with `;' and `,', and
// following the typing at the prompt.
#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::string wrapped = "Search wrapped";
const std::string forward_prompt = "(C-g to Abort) Search forward for: ";

// ".", "..", app.conf, f00 .. f29, numbers.txt, proj.tar, README, zeta:
// more lines than the screen has rows, so that a match round an end lies
// off it.
struct Files : WorkDir {
    Files() {
        for (const char* name : {"app.conf", "numbers.txt", "proj.tar", "README", "zeta"})
            file(name);
        for (int i = 0; i < 30; ++i)
            file("f" + std::to_string(i / 10) + std::to_string(i % 10));
    }
};

struct Step {
    std::string keys;    // sent as they are
    std::string found;   // the listed name of the line then current; empty: it stays
    std::string message; // on the message row afterwards
};

std::ostream& operator<<(std::ostream& os, const Step& step) {
    return os << ::testing::PrintToString(step.keys) << " -> " << step.found << " \""
              << step.message << '"';
}

void run_steps(Session& s, ViewModel& view, const std::string& title,
               const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step));
        ASSERT_TRUE(settle(s, step.keys));
        if (!step.found.empty())
            found_at(view, index_of_listed(view.lines, step.found));
        ASSERT_TRUE(shows(s, view, title, step.message));
    }
}

// The listing rows as the model has them, whatever the cursor and the last row.
::testing::AssertionResult rows_show(const Session& s, const ViewModel& view) {
    const std::vector<std::string> rows = view.listing();
    for (int row = 0; row < int(rows.size()); ++row) {
        if (trimmed(s.row(row)) != rows[row])
            return ::testing::AssertionFailure() << "row " << row << ": \"" << trimmed(s.row(row))
                                                 << "\", expected \"" << rows[row] << '"';
    }
    return ::testing::AssertionSuccess();
}

class SearchWrap : public ::testing::Test {
  protected:
    Started& start() {
        Options o = fx.options_naming_it();
        o.rows = 24;
        return fx.start(o);
    }
    Files fx;
};

TEST_F(SearchWrap, GoesOnFromTheOtherEndAndSaysSo) {
    auto& [s, view, title] = start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "proj.tar"));
    run_steps(s, view, title,
              {
                  // The case: numbers.txt lies above proj.tar.
                  {"/numbers\r", "numbers.txt", wrapped},
                  {"\\zeta\r", "zeta", wrapped}, // back past the head, to the end
                  {"/f2\r", "f20", wrapped},     // off the screen: on the top row
                  {"/\r", "f21", ""},            // on, without a wrap
                  {"\\f0\r", "f09", ""},
                  // The current line alone holds it: found again, round the ends.
                  {"/f09\r", "f09", wrapped},
                  // A failed search leaves the cursor where it was.
                  {"/nowhere\r", "", "no match"},
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_F(SearchWrap, CaseMattersOnlyWithAnUpperCaseLetter) {
    auto& [s, view, title] = start();
    ASSERT_TRUE(s.wait_idle());
    run_steps(s, view, title,
              {
                  {"/APP\r", "", "no match"}, // exact: not app.conf
                  {"/readme\r", "README", ""},
                  {"/App\r", "", "no match"},
                  {"\\APP.CONF\r", "", "no match"},
                  {"\\App.conf\r", "", "no match"},
                  {"\\aPp.CoNf\r", "", "no match"},    // an upper-case letter: exact
                  {"\\app.co\r", "app.conf", wrapped}, // README lists first
                  {"/NUMBERS\r", "", "no match"},
                  {"/numBers\r", "", "no match"},
                  {"/Numbers\r", "", "no match"},
                  {"/README\r", "README", wrapped},
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_F(SearchWrap, SemicolonRepeatsTheLastSearchItsWayAndCommaTheOther) {
    auto& [s, view, title] = start();
    ASSERT_TRUE(s.wait_idle());
    run_steps(s, view, title,
              {
                  {";", "", "No search to repeat"},
                  {",", "", "No search to repeat"},
                  {"/f1\r", "f10", ""},
                  {";", "f11", ""},
                  {";", "f12", ""},
                  {",", "f11", ""},
                  {"\\f2\r", "f29", wrapped}, // back from f11, round the head
                  {";", "f28", ""},           // still backward
                  {",", "f29", ""},
                  {",", "f20", wrapped}, // forward, round the end
              });
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_F(SearchWrap, TheCursorFollowsTheTypingAndCtrlGPutsItBack) {
    auto& [s, view, title] = start();
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f03"));
    const ViewModel before = view;
    auto typed_so_far = [&](const std::string& keys, const std::string& found,
                            const std::string& answer) {
        SCOPED_TRACE(::testing::PrintToString(keys));
        ASSERT_TRUE(settle(s, keys));
        view = before;
        if (!found.empty())
            found_at(view, index_of_listed(view.lines, found));
        EXPECT_TRUE(rows_show(s, view));
        EXPECT_EQ(trimmed(s.row(23)), trimmed(forward_prompt + answer));
        EXPECT_EQ(s.cursor_row(), 23);
    };
    typed_so_far("/f", "f04", "f");
    typed_so_far("2", "f20", "f2");
    typed_so_far("5", "f25", "f25");
    typed_so_far("\x7f", "f20", "f2");
    typed_so_far("x", "", "f2x"); // nothing holds it: back where it was
    typed_so_far("\x7f\x7f\x7f", "", "");
    typed_so_far("zeta", "zeta", "zeta"); // off the screen
    ASSERT_TRUE(settle(s, "\x07"));
    view = before;
    EXPECT_TRUE(shows(s, view, title, "Aborted"));
    // Return keeps the line found, as a search of the whole answer does.
    typed_so_far("/f1", "f10", "f1");
    ASSERT_TRUE(settle(s, "\r"));
    EXPECT_TRUE(shows(s, view, title));
    run_steps(s, view, title, {{";", "f11", ""}});
    EXPECT_EQ(s.sanitizer_reports(), "");
}

TEST_F(SearchWrap, NoMatchStaysUntilAKeyChangesSomething) {
    auto& [s, view, title] = start();
    ASSERT_TRUE(s.wait_idle());
    run_steps(s, view, title,
              {
                  {"/nowhere\r", "", "no match"},
                  {"k", "", "no match"}, // at the first line: nothing moves
                  {"<", "", "no match"},
              });
    ASSERT_TRUE(move(s, view, "j"));
    EXPECT_TRUE(shows(s, view, title));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
