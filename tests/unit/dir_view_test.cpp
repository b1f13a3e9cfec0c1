#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/dir_view.h"
#include "listing/line_scan.h"

namespace {

char* heap_text(const char* text) {
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// A view of lines "0".."n-1", all on screen, with `current` at index.
DirView* view_of(int n, int current) {
    auto* view = new DirView(heap_text("/d"));
    for (int i = 0; i < n; ++i)
        append_line(*view, new_text_line(String(std::to_string(i).c_str())));
    view->first_on_screen = view->head;
    view->last_on_screen = view->tail;
    view->current = view->head;
    for (int i = 0; i < current; ++i)
        view->current = view->current->next;
    return view;
}

std::string texts(const DirView& view) {
    std::string all;
    for (LineNode* line = view.head; line; line = line->next)
        all += text_of(*line).chars();
    std::string backwards;
    for (LineNode* line = view.tail; line; line = line->prev)
        backwards.insert(0, text_of(*line).chars());
    EXPECT_EQ(all, backwards) << "next and prev links disagree";
    std::string in_order;
    for (const LineNode* line : lines_in_order(view))
        in_order += text_of(*line).chars();
    EXPECT_EQ(in_order, all) << "the lines in order are not the list's";
    int32_t number = 0;
    for (LineNode* line = view.head; line; line = line->next, ++number)
        EXPECT_EQ(line_number(view, line), number);
    return all;
}

} // namespace

TEST(DirViewTest, AppendingToAnEmptyViewMakesHeadAndTail) {
    DirView view(heap_text("/d"));
    auto* node = new_text_line(String("a"));
    append_line(view, node);
    EXPECT_EQ(view.head, node);
    EXPECT_EQ(view.tail, node);
    EXPECT_EQ(view.line_count, 1);
}

TEST(DirViewTest, InsertGoesAfterTheCurrentLine) {
    DirView* view = view_of(3, 2);
    LineNode* at_end = insert_line(*view, heap_text("x"));
    EXPECT_EQ(view->tail, at_end);
    EXPECT_EQ(texts(*view), "012x");
    view->current = view->head;
    insert_line(*view, heap_text("y"));
    EXPECT_EQ(texts(*view), "0y12x");
    EXPECT_EQ(view->current, view->head);
    EXPECT_EQ(view->line_count, 5);
    delete view;
}

TEST(DirViewTest, InsertAfterAnyLineOrFirstLeavesTheMarks) {
    DirView* view = view_of(3, 1);
    LineNode* current = view->current;
    insert_line_after(*view, nullptr, heap_text("a"));
    insert_line_after(*view, view->tail, heap_text("z"));
    insert_line_after(*view, view->head->next, heap_text("m"));
    EXPECT_EQ(texts(*view), "a0m12z");
    EXPECT_EQ(view->current, current);
    EXPECT_EQ(view->line_count, 6);
    DirView empty(heap_text("/e"));
    insert_line_after(empty, nullptr, heap_text("x"));
    EXPECT_EQ(empty.head, empty.tail);
    EXPECT_EQ(texts(empty), "x");
    delete view;
}

TEST(DirViewTest, RemovingTheCurrentLine) {
    struct Case {
        int current;
        int first_on_screen;
        std::string left;
        std::string new_current;
        std::string new_first;
        std::string new_last;
    };
    const std::vector<Case> cases = {
        {0, 0, "1234", "1", "1", "4"}, // the first line
        {2, 2, "0134", "3", "3", "4"}, // the top of the screen
        {4, 0, "0123", "3", "0", "3"}, // the last line
        {2, 0, "0134", "3", "0", "4"}, // any other
    };
    for (const Case& c : cases) {
        DirView* view = view_of(5, c.current);
        for (int i = 0; i < c.first_on_screen; ++i)
            view->first_on_screen = view->first_on_screen->next;
        remove_current_line(*view);
        SCOPED_TRACE("removing line " + std::to_string(c.current));
        EXPECT_EQ(texts(*view), c.left);
        EXPECT_STREQ(text_of(*view->current).chars(), c.new_current.c_str());
        EXPECT_STREQ(text_of(*view->first_on_screen).chars(), c.new_first.c_str());
        EXPECT_STREQ(text_of(*view->last_on_screen).chars(), c.new_last.c_str());
        EXPECT_EQ(view->head->prev, nullptr);
        EXPECT_EQ(view->tail->next, nullptr);
        EXPECT_EQ(view->line_count, 4);
        delete view;
    }
}

TEST(DirStackTest, PushAndPopLinkTheViews) {
    DirStack stack;
    auto* bottom = new DirView(heap_text("/a"));
    auto* top = new DirView(heap_text("/a/b"));
    push(stack, bottom);
    EXPECT_EQ(stack.depth, 1);
    EXPECT_EQ(bottom->above, nullptr);
    EXPECT_EQ(bottom->below, nullptr);
    push(stack, top);
    EXPECT_EQ(stack.depth, 2);
    EXPECT_EQ(bottom->above, top);
    EXPECT_EQ(top->below, bottom);
    EXPECT_EQ(pop(stack), top);
    EXPECT_EQ(stack.top, bottom);
    EXPECT_EQ(bottom->above, nullptr);
    EXPECT_EQ(pop(stack), bottom);
    EXPECT_EQ(stack.top, nullptr);
    EXPECT_EQ(stack.depth, 0);
    delete top;
    delete bottom;
}

TEST(DirViewTest, ALineIsNumberedWhereverTheLastOneNumberedWas) {
    DirView* view = view_of(1000, 0);
    std::vector<LineNode*> lines;
    for (LineNode* line = view->head; line; line = line->next)
        lines.push_back(line);
    // Near the last one, at the ends, far from it; and from a last number
    // that is out of the list.
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, 0}, {0, 1}, {1, 999}, {999, 500}, {500, 499}, {499, 3}, {-7, 998}, {5000, 2}};
    for (auto [last, wanted] : cases) {
        SCOPED_TRACE("line " + std::to_string(wanted) + " after " + std::to_string(last));
        view->order.last_numbered = last;
        EXPECT_EQ(line_number(*view, lines[wanted]), wanted);
    }
    delete view;
}

TEST(DirViewTest, LinesLinkedAnewAreNumberedFromTheListOnceTheOrderIsForgotten) {
    DirView* view = view_of(4, 0);
    // Relinked in reverse, as a sort in place would.
    LineNode* line = view->head;
    std::swap(view->head, view->tail);
    while (line) {
        LineNode* next = line->next;
        std::swap(line->next, line->prev);
        line = next;
    }
    view->first_on_screen = view->head;
    view->last_on_screen = view->tail;
    forget_line_order(*view);
    // Changes made while the order is not known.
    view->current = view->head;
    insert_line(*view, heap_text("x"));
    EXPECT_EQ(texts(*view), "3x210");
    view->current = view->tail;
    remove_current_line(*view);
    EXPECT_EQ(texts(*view), "3x21");
    // And once it is known again.
    view->current = view->head->next;
    insert_line(*view, heap_text("y"));
    EXPECT_EQ(texts(*view), "3xy21");
    delete view;
}

TEST(DirViewTest, TheTagCountFollowsTheTagsAndTheLinesThatGo) {
    DirView* view = view_of(6, 0);
    std::vector<LineNode*> lines(lines_in_order(*view).begin(), lines_in_order(*view).end());
    for (int i : {1, 2, 4, 5})
        set_tagged(*view, *lines[i], true);
    set_tagged(*view, *lines[2], true);  // tagged again: still one tag
    set_tagged(*view, *lines[3], false); // an untagged line untagged
    EXPECT_EQ(view->tagged, 4);
    set_tagged(*view, *lines[4], false);
    EXPECT_EQ(view->tagged, 3);
    view->current = lines[1];
    remove_current_line(*view); // a tagged line, current
    EXPECT_EQ(view->tagged, 2);
    remove_line(*view, lines[3]); // an untagged one
    remove_line(*view, lines[5]); // a tagged one, the last
    EXPECT_EQ(view->tagged, 1);
    EXPECT_TRUE(lines[2]->tagged);
    delete view;
}

namespace {

// Every line's text in order, shown or hidden, hidden ones in brackets and
// tagged ones after a '*'.
std::string every_text(const DirView& view) {
    std::string all;
    for (const LineNode* line : every_line(view)) {
        std::string text = std::string(line->tagged ? "*" : "") + text_of(*line).chars();
        all += line->hidden ? "[" + text + "]" : text;
    }
    return all;
}

bool shows_digit_in(const LineNode& line, const char* digits) {
    return std::strchr(digits, text_of(line).chars()[0]) != nullptr;
}

// Shares the work out in pieces of two, last first: what is done in one
// piece must not lean on another.
const ShareOut in_pieces = [](int32_t count, const std::function<void(int32_t, int32_t)>& work) {
    for (int32_t begin = (count - 1) / 2 * 2; begin >= 0; begin -= 2)
        work(begin, std::min(begin + 2, count));
};

bool show_digits(DirView& view, const char* digits) {
    FilterSettings settings;
    settings.names_holding = digits;
    return show_only(
        view, settings, [digits](const LineNode& line) { return shows_digit_in(line, digits); },
        in_pieces);
}

} // namespace

TEST(DirViewFilter, HiddenLinesComeBackInTheirPlaceWithTheirTags) {
    DirView* view = view_of(7, 3);
    set_tagged(*view, *lines_in_order(*view)[1], true);
    set_tagged(*view, *lines_in_order(*view)[4], true);
    ASSERT_TRUE(show_digits(*view, "0256"));
    EXPECT_EQ(view->tagged, 2) << "hidden lines keep their tags, counted";
    EXPECT_EQ(texts(*view), "0256");
    EXPECT_EQ(view->line_count, 4);
    EXPECT_EQ(every_text(*view), "0[*1]2[3][*4]56");
    // The current line was hidden: the nearest shown, after it on a tie.
    EXPECT_STREQ(text_of(*view->current).chars(), "2");
    EXPECT_EQ(number_among_every(*view, view->current), 2);

    // Another filter takes from every line, not from those shown.
    ASSERT_TRUE(show_digits(*view, "134"));
    EXPECT_EQ(texts(*view), "134");
    EXPECT_STREQ(text_of(*view->current).chars(), "3");
    show_every_line(*view, in_pieces);
    EXPECT_FALSE(is_filtered(*view));
    EXPECT_EQ(texts(*view), "0123456");
    EXPECT_EQ(every_text(*view), "0*123*456");
    EXPECT_EQ(view->line_count, 7);
    delete view;
}

TEST(DirViewFilter, AFilterThatShowsNothingLeavesTheViewAsItWas) {
    DirView* view = view_of(5, 1);
    ASSERT_TRUE(show_digits(*view, "13"));
    EXPECT_FALSE(show_digits(*view, "9"));
    EXPECT_EQ(texts(*view), "13");
    EXPECT_EQ(every_text(*view), "[0]1[2]3[4]");
    EXPECT_EQ(view->filter.settings.names_holding, "13");
    delete view;
}

TEST(DirViewFilter, InsertsRemovesAndNewTextsWhileFilteredKeepEveryLineInStep) {
    DirView* view = view_of(5, 1);
    ASSERT_TRUE(show_digits(*view, "1378"));
    // After the current line among every line: hidden, or shown and linked.
    LineNode* hidden = insert_line(*view, heap_text("6"));
    EXPECT_TRUE(hidden->hidden);
    LineNode* shown = insert_line(*view, heap_text("7"));
    EXPECT_FALSE(shown->hidden);
    EXPECT_EQ(texts(*view), "173");
    EXPECT_EQ(every_text(*view), "[0]17[6][2]3[4]");
    EXPECT_EQ(view->line_count, 3);

    // A hidden line changes text or goes without touching the list.
    set_line_text(*view, hidden, String("5"));
    remove_line(*view, lines_in_order(*view)[2]); // 3
    remove_line(*view, every_line(*view)[0]);
    EXPECT_EQ(texts(*view), "17");
    EXPECT_EQ(every_text(*view), "17[5][2][4]");

    show_every_line(*view);
    EXPECT_EQ(texts(*view), "17524");
    delete view;
}

// A file that appears on disk may go first in the list: shown there or
// hidden there, as the filter says, and in its place among every line.
TEST(DirViewFilter, ALineLinkedFirstWhileFilteredIsShownOrHiddenInItsPlace) {
    DirView* view = view_of(4, 1);
    ASSERT_TRUE(show_digits(*view, "137"));
    LineNode* hidden = insert_line_after(*view, nullptr, heap_text("6"));
    EXPECT_TRUE(hidden->hidden);
    LineNode* shown = insert_line_after(*view, nullptr, heap_text("7"));
    EXPECT_FALSE(shown->hidden);
    EXPECT_EQ(texts(*view), "713");
    EXPECT_EQ(every_text(*view), "7[6][0]1[2]3");
    EXPECT_EQ(view->line_count, 3);
    show_every_line(*view);
    EXPECT_EQ(texts(*view), "760123");
    delete view;
}

TEST(DirViewFilter, TakingTheOnlyLineShownShowsEveryLine) {
    DirView* view = view_of(4, 0);
    ASSERT_TRUE(show_digits(*view, "2"));
    remove_line(*view, view->current);
    EXPECT_FALSE(is_filtered(*view));
    EXPECT_FALSE(view->filter.settings.any());
    EXPECT_EQ(texts(*view), "013");
    EXPECT_STREQ(text_of(*view->current).chars(), "3");
    delete view;
}

// Each piece of the work links its own shown lines; the pieces are joined
// after, past those that show none, whichever piece was done first.
TEST(DirViewFilter, PiecesThatShowNoLineAreJoinedOver) {
    struct Case {
        const char* digits;
        const char* shown;
        const char* every;
    };
    const Case cases[] = {
        {"27", "27", "[0][1]2[3][4][5][6]7[8]"}, // empty pieces first, between and last
        {"8", "8", "[0][1][2][3][4][5][6][7]8"}, // the last piece alone
        {"01", "01", "01[2][3][4][5][6][7][8]"}, // the first piece alone
        {"1238", "1238", "[0]123[4][5][6][7]8"}, // across a seam, then far
        {"012345678", "012345678", "012345678"}, // all
    };
    DirView* view = view_of(9, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        ASSERT_TRUE(show_digits(*view, c.digits));
        EXPECT_EQ(texts(*view), c.shown);
        EXPECT_EQ(every_text(*view), c.every);
    }
    show_every_line(*view, in_pieces);
    EXPECT_EQ(texts(*view), "012345678");
    delete view;
}

// On real threads, in chunks that end anywhere: what a pass on one thread shows.
TEST(DirViewFilter, SharedOutOverThreadsShowsWhatOneThreadShows) {
    constexpr int count = 5000;
    DirView* shared = view_of(count, 0);
    DirView* alone = view_of(count, 0);
    const ShareOut on_threads = [](int32_t n, const std::function<void(int32_t, int32_t)>& work) {
        share_out_lines(n, work, {8, 0, 7, 1});
    };
    for (const char* digits : {"7", "13", "0245689", "9"}) {
        SCOPED_TRACE(digits);
        FilterSettings settings;
        settings.names_holding = digits;
        // Shown: the lines whose number ends in one of the digits.
        auto shows = [digits](const LineNode& line) {
            const char* text = text_of(line).chars();
            return std::strchr(digits, text[std::strlen(text) - 1]) != nullptr;
        };
        ASSERT_TRUE(show_only(*shared, settings, shows, on_threads));
        ASSERT_TRUE(show_only(*alone, settings, shows));
        EXPECT_EQ(texts(*shared), texts(*alone));
        EXPECT_EQ(every_text(*shared), every_text(*alone));
    }
    show_every_line(*shared, on_threads);
    std::string all;
    for (int i = 0; i < count; ++i)
        all += std::to_string(i);
    EXPECT_EQ(texts(*shared), all);
    delete shared;
    delete alone;
}
