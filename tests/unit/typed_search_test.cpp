// A search as its pattern is typed finds, for every text typed, what a
// search for that text alone finds: however the text came to be (a
// character more, one taken back, another text), from any line, either way.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/search.h"
#include "core/dir_view.h"
#include "locale_scope.h"

namespace {

const std::string prefix = "-rw-r--r-- 1 alice data   12 Jan  3 10:00 ";

std::unique_ptr<DirView> view_of(const std::vector<std::string>& names) {
    auto view = std::make_unique<DirView>(nullptr);
    for (const std::string& name : names)
        append_line(*view, new_text_line(String((prefix + name).c_str())));
    view->current = view->first_on_screen = view->head;
    view->last_on_screen = view->tail;
    return view;
}

std::string described(const std::optional<SearchHit>& hit) {
    if (!hit)
        return "none";
    return "line " + std::to_string(hit->number) + (hit->wrapped ? ", wrapped" : "");
}

} // namespace

TEST(TypedSearch, EachTextTypedFindsWhatASearchForItAloneFinds) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    const auto view = view_of({"apple", "apricot", "banana", "Apron", "grape", "apex",
                               "caf\xc3\xa9", "cafe", "apricot.bak"});
    const std::vector<LineNode*> lines(lines_in_order(*view).begin(), lines_in_order(*view).end());
    // Typed one key at a time: characters added and taken back, found on
    // both sides of the start line, a text that fails and then one that
    // does not begin with it, case that comes to matter, and a character
    // typed a byte at a time (its first byte alone matches nothing).
    const std::vector<std::string> typing = {
        "a",           "ap",  "apr",  "apri",  "apric", "apri", "apr",  "ap",  "ape", "apex",
        "apx",         "ap",  "a",    "",      "b",     "bz",   "bzz",  "bz",  "b",   "",
        "n",           "na",  "nan",  "A",     "Ap",    "Apr",  "apr",  "c",   "caf", "caf\xc3",
        "caf\xc3\xa9", "caf", "cafe", "cafe.", "pri",   "t.b",  "t.ba", "t.b", "t",   "T"};
    for (int32_t after = 0; after < static_cast<int32_t>(lines.size()); ++after) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE("after line " + std::to_string(after) +
                         (forward ? ", forward" : ", backward"));
            TypedSearch search{view.get(), lines[after], forward, {}};
            for (const std::string& typed : typing) {
                SCOPED_TRACE("typed \"" + typed + "\"");
                std::optional<SearchHit> alone;
                if (!typed.empty())
                    alone = find_wrapping(*view, lines[after], forward, name_pattern(typed));
                std::optional<SearchHit> found = typed_search_hit(search, typed);
                ASSERT_EQ(described(found), described(alone));
                if (found) {
                    EXPECT_EQ(found->line, alone->line);
                }
                // Return takes it as it is; an empty text repeats the last search.
                const std::optional<SearchHit>* last = last_typed_hit(search, typed);
                if (typed.empty()) {
                    EXPECT_EQ(last, nullptr);
                } else {
                    ASSERT_NE(last, nullptr);
                    EXPECT_EQ(described(*last), described(alone));
                }
            }
            EXPECT_EQ(last_typed_hit(search, "other"), nullptr);
        }
    }
    EXPECT_TRUE(view->order.known) << "a search leaves the lines' order known";
}

TEST(TypedSearch, ARoundPassedOverInPartFindsOnlyWhatLiesBeyond) {
    const auto view = view_of({"x0", "x1", "x2", "x3", "x4"});
    const std::vector<LineNode*> lines(lines_in_order(*view).begin(), lines_in_order(*view).end());
    const NamePattern x = name_pattern("x");
    struct Case {
        int after;
        bool forward;
        int32_t skip;
        int found; // -1: none
        bool wrapped;
    };
    // Lines passed over before the end, up to it, past it, and all of them.
    const Case cases[] = {
        {1, true, 0, 2, false},   {1, true, 2, 4, false},  {1, true, 3, 0, true},
        {1, true, 4, 1, true},    {1, true, 5, -1, false}, {4, true, 0, 0, true},
        {4, true, 4, 4, true},    {3, false, 0, 2, false}, {3, false, 2, 0, false},
        {3, false, 3, 4, true},   {3, false, 4, 3, true},  {0, false, 1, 3, true},
        {1, true, 99, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.after) + (c.forward ? " forward" : " backward") +
                     ", " + std::to_string(c.skip) + " passed over");
        std::optional<SearchHit> hit = find_wrapping(*view, lines[c.after], c.forward, x, c.skip);
        ASSERT_EQ(hit.has_value(), c.found >= 0);
        if (hit) {
            EXPECT_EQ(hit->number, c.found);
            EXPECT_EQ(hit->wrapped, c.wrapped);
        }
    }
}
