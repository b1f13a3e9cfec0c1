// Esc alone at the search prompt leaves the search as Ctrl-G does: the
// cursor, moved by the typing, goes back where it was.
#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// f00 .. f29 and zeta: more lines than the screen has rows, so that a match
// can lie off it.
struct Files : WorkDir {
    Files() {
        file("zeta");
        for (int i = 0; i < 30; ++i)
            file("f" + std::to_string(i / 10) + std::to_string(i % 10));
    }
};

TEST(SearchTyping, EscAloneAtThePromptPutsTheCursorBack) {
    Files fx;
    Options o = fx.options_naming_it();
    o.rows = 24;
    auto& [s, view, title] = fx.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "f03"));
    const ViewModel before = view;
    // Found on the screen, and off it (the rows painted anew from it).
    for (const std::string name : {"f25", "zeta"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(settle(s, "/" + name));
        ViewModel moved = before;
        found_at(moved, index_of_listed(moved.lines, name));
        const std::vector<std::string> rows = moved.listing();
        for (int row = 0; row < int(rows.size()); ++row)
            ASSERT_EQ(trimmed(s.row(row)), rows[row]) << "row " << row;
        ASSERT_TRUE(settle(s, "\x1b"));
        view = before;
        EXPECT_TRUE(shows(s, view, title, "Aborted"));
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
