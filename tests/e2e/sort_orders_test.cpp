// The orders by size and by extension, and any order reversed: by O and at
// start-up, each as ls gives it, and named by `='.
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

// Sizes and extensions that sort apart from the names, with ties in both.
struct SizedFixture : WorkDir {
    // The sizes are 5, 1, 3, 7, 3 and 2 bytes: c and e.a tie on size, b.txt and d.txt on
    // extension. How folva breaks ties is therefore compared with ls as well, not just the main
    // key.
    SizedFixture()
        : WorkDir{{"b.txt", "12345"},   {"a.c", "1"},   {"c", "123"},
                  {"d.txt", "1234567"}, {"e.a", "123"}, {".f", "12"}} {}
};

// True has FOLVA_LISTING name ls as the listing command, false leaves that variable alone; both
// must give the same orders.
class SortOrders : public ::testing::TestWithParam<bool> {};

// One session takes the keys one after another, so each case starts from the order the case before
// it left. The cases can't be shuffled or dropped singly.
TEST_P(SortOrders, OTakesSizeExtensionAndReverseAsLsOrdersThem) {
    const bool listing_command = GetParam();
    SizedFixture w;
    Options o = w.options();
    if (listing_command)
        o.env = {{"FOLVA_LISTING", "ls"}};
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "c"));

    struct Case {
        const char* key;
        const char* message;
        const char* flags; // the order shown afterwards
        const char* told;  // what `=' adds to the line's place
    };
    // Choosing an order drops the reversal: x after the reversed size order gives -alX, not -alXr.
    // A second r takes back the first, and a returns to plain -al, where `=' adds nothing.
    for (const Case& c : {
             Case{"s", "Sorting by `size' now.", "-alS", ", by size"},
             Case{"r", "Sorting in reverse now.", "-alSr", ", by size, reversed"},
             Case{"x", "Sorting by `extension' now.", "-alX", ", by extension"},
             Case{"r", "Sorting in reverse now.", "-alXr", ", by extension, reversed"},
             Case{"r", "Sorting forward now.", "-alX", ", by extension"},
             Case{"t", "Sorting by `modification time' now.", "-alt", ", by modification time"},
             Case{"a", "Sorting `alphabetically' now.", "-al", ""},
             Case{"r", "Sorting in reverse now.", "-alr", ", by name, reversed"},
         }) {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(settle(s, std::string("O") + c.key));
        std::vector<std::string> lines = ls_lines(c.flags, w.path);
        // The cursor is expected to stay on the name c, whatever line the new order gives it.
        view.reread(lines, index_of_name(lines, "c"));
        EXPECT_TRUE(shows(s, view, title, c.message));
        ASSERT_TRUE(settle(s, "="));
        // Rows count from 0, so 23 is the last of 24. The model's index counts from 0 too, hence
        // the 1 added. The total is 8 here: six files, `.' and `..'.
        EXPECT_EQ(s.row(23), "line " + std::to_string(view.current + 1) + " of " +
                                 std::to_string(lines.size()) + c.told);
    }
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Listers, SortOrders, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "listing_command" : "own_lister";
                         });

struct StartCase {
    const char* label;
    std::vector<std::string> args;
    const char* flags;
};

class StartupOrders : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartupOrders, OptionsSetTheFirstOrder) {
    const StartCase& c = GetParam();
    SizedFixture w;
    Options o = w.options();
    o.args = c.args;
    // The flags only tell ls how to make the expected lines; folva itself gets c.args.
    auto& [s, view, title] = w.start(o, c.flags);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(shows(s, view, title, read_done));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, StartupOrders,
    ::testing::Values(StartCase{"size", {"-S"}, "-alS"}, StartCase{"extension", {"-X"}, "-alX"},
                      StartCase{"reverse_before_the_order", {"-r", "-S"}, "-alSr"},
                      StartCase{"reverse_after_the_order", {"-t", "-r"}, "-altr"},
                      StartCase{"reverse_alone", {"-r"}, "-alr"},
                      StartCase{"last_order_wins", {"-S", "-X"}, "-alX"}),
    [](const auto& info) { return std::string(info.param.label); });

// The directory's own name stays in view in a narrow window.
TEST(NarrowTitle, KeepsTheEndOfTheDirectorysName) {
    WorkDir w("very-long-directory-name-deeply-nested", {"a"});
    Options o = w.options();
    o.cols = 40;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    const std::string name = absolute(w.path);
    ASSERT_GT(name.size(), 40u);
    // The prefix takes 13 columns, the `!' one, the end of the name 25 and the closing blank one:
    // 40 in all, the window's width.
    const std::string end = name.substr(name.size() - 25);
    EXPECT_EQ(title, "----- Folva: !" + end + " ");
    EXPECT_TRUE(shows(s, view, title, read_done));
}

} // namespace
} // namespace e2e
