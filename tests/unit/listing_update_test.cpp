#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/listing_update.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "keyboard_feed.h"
#include "output_capture.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/terminal.h"

namespace {

char* heap_text(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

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
    int row = 0;
    LineNode* found = find_line(editor, view->head, GetParam().pattern, row, true);
    EXPECT_EQ(index_of(*view, found), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    ListingUpdate, FindLineMatches,
    testing::Values(MatchCase{"a", 1}, MatchCase{" d", 1}, MatchCase{".txt", 1}, MatchCase{" o", 2},
                    MatchCase{"d.t", 2},
                    // Case-sensitive, and a blank only before the name.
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

TEST(FindLine, RowCounterMovesByOnePerLinePassed) {
    auto view = view_of(listing);
    Editor editor(screen_layout);
    int row = 5;
    EXPECT_EQ(find_line(editor, view->head, " old", row, true), line_at(*view, 2));
    EXPECT_EQ(row, 7);
    row = 5;
    EXPECT_EQ(find_line(editor, line_at(*view, 2), "old", row, true), line_at(*view, 2));
    EXPECT_EQ(row, 5) << "the start line itself is looked at first";
    row = 10;
    EXPECT_EQ(find_line(editor, line_at(*view, 4), "data", row, false), line_at(*view, 1));
    EXPECT_EQ(row, 7);
    // Running out moves the counter past every line looked at.
    row = 0;
    EXPECT_EQ(find_line(editor, line_at(*view, 2), "nowhere", row, true), nullptr);
    EXPECT_EQ(row, 5);
    row = 0;
    EXPECT_EQ(find_line(editor, line_at(*view, 2), "nowhere", row, false), nullptr);
    EXPECT_EQ(row, -3);
}

TEST(FindLine, EmptyPatternRepeatsTheLastOne) {
    auto view = view_of(listing);
    Editor editor(screen_layout);
    int row = 0;
    ASSERT_EQ(find_line(editor, view->head, "txt", row, true), line_at(*view, 1));
    row = 0;
    EXPECT_EQ(find_line(editor, line_at(*view, 2), "", row, true), line_at(*view, 2));
    // A pattern that matches nothing is remembered all the same.
    row = 0;
    EXPECT_EQ(find_line(editor, view->head, "zzz", row, true), nullptr);
    row = 0;
    EXPECT_EQ(find_line(editor, view->head, "", row, true), nullptr);
    EXPECT_EQ(row, 7);
    // What is remembered is the editor's: it searches backward as well.
    EXPECT_STREQ(editor.search_pattern.chars(), "zzz");
    editor.search_pattern = String("my");
    row = 0;
    EXPECT_EQ(find_line(editor, view->tail, "", row, false), line_at(*view, 4));
    EXPECT_EQ(row, -2);
}

TEST(FindLine, EmptyPatternBeforeAnyFindsNothing) {
    auto view = view_of(listing);
    Editor editor(screen_layout);
    int row = 4;
    EXPECT_EQ(find_line(editor, view->head, "", row, true), nullptr);
    EXPECT_EQ(row, 4);
    // Still nothing to repeat afterwards.
    EXPECT_EQ(find_line(editor, view->head, "", row, false), nullptr);
    EXPECT_EQ(row, 4);
}

// A directory "here" holding "sub", and a link to "here", with the working
// directory in "here" as folva keeps it in the directory shown.
class InViewDirectory : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/folva-inview-XXXXXX";
        top = mkdtemp(name);
        here = top + "/here";
        ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((here + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(symlink("here", (top + "/alias").c_str()), 0);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        ASSERT_EQ(chdir(here.c_str()), 0);
        view = std::make_unique<DirView>(heap_text(here));
    }
    void TearDown() override {
        if (!saved_cwd.empty() && chdir(saved_cwd.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        std::system(("rm -rf '" + top + "'").c_str());
    }
    std::string top, here, saved_cwd;
    std::unique_ptr<DirView> view;
};

TEST_F(InViewDirectory, ComparesTheDirectoryPartWithTheView) {
    struct {
        std::string path;
        bool inside;
    } cases[] = {
        {"notes", true},              // a plain name, existing or not
        {"./notes", true},            // the directory part names the view's
        {"../here/notes", true},      // ... by a way round
        {here + "/notes", true},      // ... in full
        {top + "/alias/notes", true}, // ... through a link
        {here + "//notes", true},     // ... with a slash to spare
        {"sub/notes", false},         // a directory below
        {"sub/", false},              // ... even when nothing follows
        {"../notes", false},          // the directory above
        {"/notes", false},            // the root is not the view's directory
        {"missing/notes", false},     // a directory part that is not there
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_view_directory(*view, c.path.c_str()), c.inside) << c.path;
}

TEST_F(InViewDirectory, TheRootHoldsWhatLiesJustBelowIt) {
    DirView root(heap_text("/"));
    EXPECT_TRUE(in_view_directory(root, "/notes"));
    EXPECT_TRUE(in_view_directory(root, "/tmp/../notes"));
    EXPECT_FALSE(in_view_directory(root, "/tmp/notes"));
    EXPECT_FALSE(in_view_directory(root, "sub/notes"));
}

TEST_F(InViewDirectory, AViewWhoseDirectoryIsGoneHoldsNothingWithADirectoryPart) {
    DirView gone(heap_text(top + "/gone"));
    EXPECT_FALSE(in_view_directory(gone, "./notes"));
    EXPECT_FALSE(in_view_directory(gone, (top + "/gone/notes").c_str()));
    EXPECT_TRUE(in_view_directory(gone, "notes"));
}

// What confirm answers for keys, and what it writes meanwhile.
class Confirm : public testing::Test {
  protected:
    void SetUp() override { use_test_terminal(24, 80); }
    std::string ask(const std::string& keys, std::vector<bool>& answers) {
        KeyboardFeed feed(keys);
        return output_of(
            [&] { answers.push_back(confirm(shown_view, "delete `%'? (y|n) ", "notes")); });
    }
    const std::string blank_row = "\033[24;1H\033[K";
    const std::string question = blank_row + "delete `notes'? (y|n) ";
    DirView shown_view{nullptr}; // where the cursor goes back after an abort
};

TEST_F(Confirm, OnlyYesKeysSayYesAndTheRowIsBlankedAfterwards) {
    struct {
        std::string key;
        bool yes;
    } cases[] = {{"y", true},   {"Y", true},     {"n", false},   {"N", false},
                 {"\r", false}, {"\033", false}, {" ", false},   {"x", false},
                 {"q", false},  {"\x07", false}, {"\x80", false}};
    for (const auto& c : cases) {
        std::vector<bool> answers;
        message_shown = true;
        std::string shown = ask(c.key, answers);
        EXPECT_EQ(answers, std::vector<bool>{c.yes}) << testing::PrintToString(c.key);
        // Ends blanking the message row with the cursor at its start.
        EXPECT_EQ(testing::PrintToString(shown), testing::PrintToString(question + blank_row))
            << testing::PrintToString(c.key);
        EXPECT_FALSE(message_shown) << "a blank row needs no clearing by the next key";
    }
}

TEST_F(Confirm, TakesOneKeyPerQuestion) {
    KeyboardFeed feed("nYy");
    std::vector<bool> answers;
    char left = 0;
    std::string shown = output_of([&] {
        answers.push_back(confirm(shown_view, "delete `%'? (y|n) ", "notes"));
        answers.push_back(confirm(shown_view, "delete `%'? (y|n) ", "notes"));
        read_raw_key(&left);
    });
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(left, 'y') << "the key after the answers is still there to be read";
    EXPECT_EQ(shown, question + blank_row + question + blank_row);
}

TEST_F(Confirm, AsksAgainWhenNoKeyWasRead) {
    std::vector<bool> answers;
    std::string shown = ask("\xffy", answers);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(shown, question + question + blank_row);
}

} // namespace
