// Hiding lines of the view shown: `.' for the dotfiles, `|' for the names
// that do not hold a text. A hidden line keeps its place and its tag, no
// command reaches it, and R, O and new files keep to what the view hides.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

using Keep = std::function<bool(const std::string& name)>;

bool not_dotfile(const std::string& name) {
    return name[0] != '.';
}

Keep holding(const std::string& text, bool dotfiles_too = true) {
    return [=](const std::string& name) {
        return name.find(text) != std::string::npos && (dotfiles_too || not_dotfile(name));
    };
}

// The model of a view that shows only the lines of `all` whose names keep
// passes, the line of `current` current on `row` (-1: as far down as the
// lines before it allow), tags as in `like`.
ViewModel showing(const ViewModel& like, const std::vector<std::string>& all, const Keep& keep,
                  const std::string& current, int row = -1) {
    std::vector<std::string> kept;
    for (const std::string& line : all)
        if (keep(name_of(line)))
            kept.push_back(line);
    ViewModel view(kept, like.rows, like.cols);
    view.tagged = like.tagged;
    view.current = index_of_name(kept, current);
    view.row = row >= 0 ? row : std::min(view.current, view.listing_rows() - 1);
    view.first = view.current - view.row;
    view.last = std::min(view.first + view.listing_rows(), int(kept.size())) - 1;
    return view;
}

ViewModel showing_all(const ViewModel& like, const std::vector<std::string>& all,
                      const std::string& current, int row = -1) {
    return showing(
        like, all, [](const std::string&) { return true; }, current, row);
}

std::string title_of(const WorkDir& w, const std::string& hides, int tagged = 0) {
    std::string name = absolute(w.path) + hides;
    if (tagged > 0)
        name += "  (" + std::to_string(tagged) + " tagged)";
    return title_line(name, 80);
}

const std::string dots_hidden = "  (dotfiles hidden)";

struct FilterFixture : WorkDir {
    FilterFixture()
        : WorkDir{".hidden", ".profile.conf", "Kiwi",      "apple",
                  "banana",  "cherry.conf",   "grape.conf"} {}
};

TEST(Filter, DotHidesTheDotfilesAndShowsThemAgain) {
    FilterFixture w;
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    const std::vector<std::string> all = view.lines;

    // On "..", hidden: the nearest line shown, Kiwi, becomes current.
    ASSERT_TRUE(settle(s, "j."));
    ViewModel hidden = showing(view, all, not_dotfile, "Kiwi", 0);
    EXPECT_TRUE(shows(s, hidden, title_of(w, dots_hidden)));
    ASSERT_TRUE(settle(s, "j="));
    hidden.current = hidden.row = 1;
    EXPECT_TRUE(shows(s, hidden, title_of(w, dots_hidden), "line 2 of 5 (9 in all)"));

    // Shown again, every line is in its place, the current file current.
    ASSERT_TRUE(settle(s, "."));
    EXPECT_TRUE(shows(s, showing_all(view, all, "apple"), title));
}

TEST(Filter, BarShowsOnlyTheNamesHoldingTheTextAsASearchMatches) {
    struct Case {
        const char* typed;
        Keep keep; // null: nothing holds it
        const char* current;
    };
    const std::vector<Case> cases = {
        {"conf", holding("conf"), ".profile.conf"},
        // Without an upper-case letter, case is not looked at; with one it is.
        {"kiwi", holding("Kiwi"), "Kiwi"},
        {"Conf", nullptr, nullptr},
        {"zzz", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FilterFixture w;
        auto& [s, view, title] = w.start(w.options());
        ASSERT_TRUE(s.wait_idle());
        const std::vector<std::string> all = view.lines;
        ASSERT_TRUE(settle(s, "|"));
        EXPECT_EQ(s.row(23), "(C-g to Abort) Show names containing:");
        ASSERT_TRUE(settle(s, std::string(c.typed) + "\r"));
        if (c.keep == nullptr) {
            EXPECT_TRUE(shows(s, view, title, std::string("No names contain `") + c.typed + "'"));
            continue;
        }
        EXPECT_TRUE(shows(s, showing(view, all, c.keep, c.current, 0),
                          title_of(w, std::string("  |") + c.typed)));
        // An empty answer shows every line again.
        ASSERT_TRUE(settle(s, "|\r"));
        EXPECT_TRUE(shows(s, showing_all(view, all, c.current), title));
    }
}

TEST(Filter, DotAndBarTogetherAndTheEmptyAnswerKeepsTheDotfilesHidden) {
    FilterFixture w;
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    const std::vector<std::string> all = view.lines;
    ASSERT_TRUE(settle(s, ".|conf\r"));
    const ViewModel both = showing(view, all, holding("conf", false), "cherry.conf", 0);
    const std::string both_title = title_of(w, dots_hidden + "  |conf");
    EXPECT_TRUE(shows(s, both, both_title));
    // Only a dotfile holds it, or nothing does: refused, the view as it was.
    ASSERT_TRUE(settle(s, "|hidden\r"));
    EXPECT_TRUE(shows(s, both, both_title, "No names but dotfiles contain `hidden'"));
    ASSERT_TRUE(settle(s, "|zzz\r"));
    EXPECT_TRUE(shows(s, both, both_title, "No names contain `zzz'"));
    ASSERT_TRUE(settle(s, "|\r"));
    EXPECT_TRUE(shows(s, showing(view, all, not_dotfile, "cherry.conf"), title_of(w, dots_hidden)));
}

TEST(Filter, TagsStayOnHiddenLinesAndTheTaggedSetIsWhatIsShown) {
    FilterFixture w;
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    const std::vector<std::string> all = view.lines;
    // apple and cherry.conf tagged; only cherry.conf shown.
    ASSERT_TRUE(go_to(s, view, "apple"));
    ASSERT_TRUE(settle(s, "tjt|conf\r"));
    view.tagged = {"apple", "cherry.conf"};
    EXPECT_TRUE(
        shows(s, showing(view, all, holding("conf"), "grape.conf"), title_of(w, "  |conf", 1)));

    // The set is the tagged lines shown: d asks of one and deletes it alone.
    ASSERT_TRUE(settle(s, "d"));
    EXPECT_EQ(s.row(23), "Delete 1 tagged file? (y|n)");
    ASSERT_TRUE(settle(s, "y"));
    EXPECT_FALSE(exists(w.at("cherry.conf")));
    EXPECT_TRUE(exists(w.at("apple")));

    // Shown again, apple is in its place and still tagged.
    std::vector<std::string> left = all;
    left.erase(left.begin() + index_of_name(left, "cherry.conf"));
    view.tagged = {"apple"};
    ASSERT_TRUE(settle(s, "|\r"));
    EXPECT_TRUE(shows(s, showing_all(view, left, "grape.conf"), title_of(w, "", 1)));

    // T tags, and Return alone untags, only what is shown.
    ASSERT_TRUE(settle(s, "|e\rTa\r|pp\rT\r|\r"));
    view.tagged = {"grape.conf"};
    EXPECT_TRUE(shows(s, showing_all(view, left, "apple"), title_of(w, "", 1)));
}

TEST(Filter, RereadAndSortKeepWhatTheViewHidesAndTheHiddenTags) {
    WorkDir w{"a", "b", ".c", "d"};
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(go_to(s, view, "b"));
    ASSERT_TRUE(settle(s, "t|d\r"));
    view.tagged = {"b"};
    EXPECT_TRUE(shows(s, showing(view, view.lines, holding("d"), "d"), title_of(w, "  |d")));

    // New files: R lists them, and shows the one that holds the text.
    w.file("dd");
    w.file("e");
    ASSERT_TRUE(settle(s, "R"));
    std::vector<std::string> lines = ls_lines("-al", w.path);
    EXPECT_TRUE(shows(s, showing(view, lines, holding("d"), "d"), title_of(w, "  |d"), read_done));

    // Sorted again, the hidden lines too.
    ASSERT_TRUE(settle(s, "Ot"));
    lines = ls_lines("-alt", w.path);
    EXPECT_TRUE(shows(s, showing(view, lines, holding("d"), "d"), title_of(w, "  |d"),
                      "Sorting by `modification time' now."));
    ASSERT_TRUE(settle(s, "|\r"));
    EXPECT_TRUE(shows(s, showing_all(view, lines, "d"), title_of(w, "", 1)));
}

TEST(Filter, ANewFileTheViewHidesIsHiddenAndTheLastLineShownGoingShowsAll) {
    WorkDir w{"apple", "banana"};
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(settle(s, "|apple\r"));
    const ViewModel apple = showing(view, view.lines, holding("apple"), "apple", 0);
    ASSERT_TRUE(shows(s, apple, title_of(w, "  |apple")));

    // A copy that the view hides: made and listed, not shown.
    ASSERT_TRUE(settle(s, "cpear\r"));
    EXPECT_TRUE(exists(w.at("pear")));
    EXPECT_TRUE(shows(s, apple, title_of(w, "  |apple"), "`copy' was successful"));
    std::vector<std::string> lines = view.lines;
    lines.insert(lines.begin() + index_of_name(lines, "apple") + 1,
                 view.relaid(ls_one(w.path, "pear")));
    ASSERT_TRUE(settle(s, "|\r"));
    EXPECT_TRUE(shows(s, showing_all(view, lines, "apple"), title));

    // A copy that it shows comes below the current line, current.
    ASSERT_TRUE(settle(s, "|apple\rcpineapple\r"));
    lines.insert(lines.begin() + index_of_name(lines, "apple") + 1,
                 view.relaid(ls_one(w.path, "pineapple")));
    EXPECT_TRUE(shows(s, showing(view, lines, holding("apple"), "pineapple", 1),
                      title_of(w, "  |apple"), "`copy' was successful"));

    // The only line shown deleted, every line shows again and nothing is hidden.
    ASSERT_TRUE(settle(s, "|banana\rdy"));
    EXPECT_FALSE(exists(w.at("banana")));
    lines.erase(lines.begin() + index_of_name(lines, "banana"));
    EXPECT_TRUE(shows(s, showing_all(view, lines, "pear"), title));
}

TEST(Filter, ARenameToANameTheViewHidesHidesItsLineUnlessItIsTheOnlyOneShown) {
    FilterFixture w;
    auto& [s, view, title] = w.start(w.options());
    ASSERT_TRUE(s.wait_idle());
    std::vector<std::string> all = view.lines;
    ASSERT_TRUE(settle(s, "j.j"));

    // apple becomes a dotfile: its line goes from the rows, kept in its
    // place, and the line after it is current.
    ASSERT_TRUE(settle(s, "r\025.apple\r"));
    EXPECT_TRUE(exists(w.at(".apple")));
    all[index_of_name(all, "apple")] = view.relaid(ls_one(w.path, ".apple"));
    EXPECT_TRUE(shows(s, showing(view, all, not_dotfile, "banana", 1), title_of(w, dots_hidden),
                      "`rename' was successful"));
    ASSERT_TRUE(settle(s, "."));
    EXPECT_TRUE(shows(s, showing_all(view, all, "banana"), title));

    // The only line shown stays, whatever its new name.
    ASSERT_TRUE(settle(s, "|cherry\r"));
    ASSERT_TRUE(settle(s, "r\025plum.conf\r"));
    all[index_of_name(all, "cherry.conf")] = view.relaid(ls_one(w.path, "plum.conf"));
    EXPECT_TRUE(shows(s, showing(view, all, holding("plum"), "plum.conf", 0),
                      title_of(w, "  |cherry"), "`rename' was successful"));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

} // namespace
} // namespace e2e
