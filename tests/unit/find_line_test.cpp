#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/search.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "screen/terminal.h"

namespace {

// Lines as the listing command prints them: owner "alice", group "data", so
// that a pattern can sit in those columns without being in any name.
const std::string prefix = "-rw-r--r-- 1 alice data   12 Jan  3 10:00 ";
const std::vector<std::string> listing = {
    "drwxr-xr-x 2 alice data 4096 Jan  3 10:00 .",
    prefix + "data.txt",
    prefix + "old.txt",
    "lrwxrwxrwx 1 alice data    9 Jan  3 10:00 shortcut -> target.md",
    prefix + "my\\ file",
    prefix + "caf\\303\\251",
    prefix + "tab\\there",
};

std::unique_ptr<DirView> view_of(const std::vector<std::string>& lines) {
    auto view = std::make_unique<DirView>(nullptr);
    for (const std::string& line : lines)
        append_line(*view, new_text_line(String(line.c_str())));
    view->current = view->first_on_screen = view->head;
    view->last_on_screen = view->tail;
    return view;
}

LineNode* line_at(const DirView& view, int index) {
    LineNode* line = view.head;
    while (index-- > 0)
        line = line->next;
    return line;
}

int index_of(const DirView& view, const LineNode* wanted) {
    int index = 0;
    for (LineNode* line = view.head; line; line = line->next, ++index)
        if (line == wanted)
            return index;
    return -1;
}

struct MatchCase {
    const char* pattern;
    int found; // index in listing, -1 for none
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.pattern << '"';
}

class FindLineMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(FindLineMatches, OnTheNameText) {
    auto view = view_of(listing);
    Editor editor(screen_layout);
    std::optional<SearchHit> found = find_line(editor, *view, view->head, GetParam().pattern, true);
    EXPECT_EQ(found ? index_of(*view, found->line) : -1, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Search, FindLineMatches,
    testing::Values(MatchCase{"a", 1}, MatchCase{" d", 1}, MatchCase{".txt", 1}, MatchCase{" o", 2},
                    MatchCase{"d.t", 2},
                    // Exact with an upper-case letter, and a blank only before the name.
                    MatchCase{"Data", -1}, MatchCase{"a.txt ", -1}, MatchCase{" txt", -1},
                    // A link is found by its own name and by its target, never
                    // by the arrow between them.
                    MatchCase{"target", 3}, MatchCase{" target.md", 3}, MatchCase{"short", 3},
                    MatchCase{" shortcut", 3}, MatchCase{"->", -1}, MatchCase{"cut ", -1},
                    MatchCase{"cut -> t", -1},
                    // The owner, group, size and date columns are not searched.
                    MatchCase{"alice", -1}, MatchCase{"data ", -1}, MatchCase{"Jan", -1},
                    MatchCase{"rw", -1}, MatchCase{"10:00", -1}, MatchCase{"12", -1},
                    // Escaped names are searched as the file system knows them.
                    MatchCase{"y f", 4}, MatchCase{" my", 4}, MatchCase{" my file", 4},
                    MatchCase{"y\\ f", -1}, MatchCase{"caf\xc3\xa9", 5}, MatchCase{"303", -1},
                    MatchCase{"b\th", 6}, MatchCase{"b\\t", -1}));

TEST(FindLine, EmptyPatternRepeatsTheLastOne) {
    auto view = view_of(listing);
    Editor editor(screen_layout);
    auto found = [&](int after, const char* pattern, bool forward) {
        std::optional<SearchHit> hit =
            find_line(editor, *view, line_at(*view, after), pattern, forward);
        return hit ? index_of(*view, hit->line) : -1;
    };
    // Before any pattern, nothing.
    EXPECT_EQ(found(0, "", true), -1);
    EXPECT_EQ(found(0, "txt", true), 1);
    EXPECT_EQ(found(1, "", true), 2);
    // A pattern that matches nothing is remembered all the same.
    EXPECT_EQ(found(0, "zzz", true), -1);
    EXPECT_EQ(found(0, "", true), -1);
    // What is remembered is the editor's: it searches backward as well.
    EXPECT_STREQ(editor.search_pattern.chars(), "zzz");
    editor.search_pattern = String("my");
    EXPECT_EQ(found(6, "", false), 4);
}

} // namespace
