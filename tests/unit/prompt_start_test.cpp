// How a prompt starts (with a name typed already), how Tab goes on (a '/'
// after a directory, the names listed on a second Tab) and what leaves it
// (Esc alone, as Ctrl-G).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dir_view.h"
#include "keyboard_feed.h"
#include "output_capture.h"
#include "screen/candidate_list.h"
#include "screen/line_editor.h"
#include "screen/terminal.h"

namespace {

const std::string last_row = "\033[24;1H";
const std::string clear_eol = "\033[K";
const std::string prompt_text = "(C-g to Abort) Rename to: ";
const std::string prompt_row = last_row + prompt_text;
// The row a prompt opens with when a name is typed already.
const std::string prefilled_row = last_row + clear_eol + prompt_text;

// A directory to complete in, and a view of it whose rows are "row 0",
// "row 1", ... so that a row painted again can be told.
class PromptStart : public testing::Test {
  protected:
    void SetUp() override {
        use_test_terminal(24, 80);
        char name[] = "/tmp/folva-prompt-start-XXXXXX";
        dir = mkdtemp(name);
        for (const char* entry : {"alpha", "alphabet", "alpine", "beta", "sub/inner"}) {
            std::string path = dir + "/" + entry;
            mkdir((dir + "/sub").c_str(), 0755);
            std::ofstream(path) << "x";
        }
        symlink("sub", (dir + "/link-to-sub").c_str());
        char* heap = new char[dir.size() + 1];
        dir.copy(heap, dir.size());
        heap[dir.size()] = '\0';
        view = std::make_unique<DirView>(heap);
        for (int i = 0; i < 30; ++i)
            append_line(*view, new_text_line(String(("row " + std::to_string(i)).c_str())));
        view->first_on_screen = view->current = view->head;
        view->last_on_screen = view->head;
        for (int i = 1; i < 22; ++i)
            view->last_on_screen = view->last_on_screen->next;
        view->cursor_col = 4;
        view->cursor_row = 0;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The answer (or "(aborted)") and what the prompt wrote.
    std::pair<std::string, std::string> answer_to(const std::string& keys,
                                                  const char* initial = nullptr,
                                                  const char* prompt = "Rename to: ") {
        KeyboardFeed feed(keys);
        std::optional<String> answer;
        std::string shown = output_of([&] {
            answer = prompt_for(prompt, *view, PromptOptions{true, initial, {}});
        });
        return {answer ? answer->chars() : "(aborted)", shown};
    }

    std::string dir;
    std::unique_ptr<DirView> view;
};

} // namespace

TEST_F(PromptStart, ANameTypedAlreadyIsEditedFromItsEnd) {
    auto [answer, shown] = answer_to(".bak\r", "notes");
    EXPECT_EQ(answer, "notes.bak");
    EXPECT_EQ(shown, prefilled_row + "notes.bak" + last_row + clear_eol);
    // Ctrl-U rubs out all of it; Return alone is then the empty answer.
    auto [cleared, rubbed] = answer_to("\025\r", "notes");
    EXPECT_EQ(cleared, "");
    EXPECT_EQ(rubbed, prefilled_row + "notes" + motion(26, 23) + clear_eol + last_row + clear_eol);
    // With nothing typed already, the row is as it always was.
    EXPECT_EQ(answer_to("\r", "").second, prompt_row + last_row + clear_eol);
}

TEST_F(PromptStart, ANameLongerThanTheRowShowsItsEndAfterThePrompt) {
    const std::string name = std::string(60, 'a') + std::string(40, 'z');
    auto [answer, shown] = answer_to("\r", name.c_str());
    EXPECT_EQ(answer, name);
    // 26 columns of prompt, and the last 53 of the name before the last column.
    EXPECT_EQ(shown,
              prefilled_row + std::string(13, 'a') + std::string(40, 'z') + last_row + clear_eol);
    // Rubbed out, the row is the prompt again; the hidden start goes too.
    auto [cleared, rubbed] = answer_to("\025x\r", name.c_str());
    EXPECT_EQ(cleared, "x");
    EXPECT_NE(rubbed.find(prompt_text + "x"), std::string::npos) << rubbed;
    // Moved to its start, the hidden part comes into view.
    EXPECT_EQ(answer_to("\001>\r", name.c_str()).first, ">" + name);
}

TEST_F(PromptStart, AwkwardBytesAreShownAsQuestionMarksAndKeptAsTheyAre) {
    const std::string name = "a\nb\x1b[2Jc\xff";
    auto [answer, shown] = answer_to("\r", name.c_str());
    EXPECT_EQ(answer, name);
    EXPECT_EQ(shown, prefilled_row + "a?b?[2Jc?" + last_row + clear_eol);
    // Backspace takes the last byte that is no character as one character.
    EXPECT_EQ(answer_to("\b\r", name.c_str()).first, name.substr(0, name.size() - 1));
}

TEST_F(PromptStart, TabAddsASlashAfterTheOnlyDirectory) {
    struct Case {
        const char* keys;
        const char* answer;
    };
    const Case cases[] = {
        {"su\t\r", "sub/"},
        {"sub\t\r", "sub/"},
        {"sub/\t\r", "sub/inner"}, // "." and ".." are no candidates there
        {"link\t\r", "link-to-sub/"},
        {"be\t\r", "beta"},     // a file: nothing after it
        {"..\t\r", "../"},      // asked for with a dot, ".." is one
        {"alpha\t\r", "alpha"}, // alphabet too: no slash, nothing to add
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer_to(c.keys).first, c.answer) << c.keys;
}

TEST_F(PromptStart, ASecondTabListsTheCandidatesAndTheRowsComeBackAtTheEnd) {
    auto [answer, shown] = answer_to("alp\t\t\r");
    EXPECT_EQ(answer, "alp");
    const std::string listed = motion(0, 21) + clear_eol + "alpha     alphabet  alpine";
    const std::string back = motion(0, 21) + clear_eol + "row 21\r\n";
    EXPECT_EQ(shown, prompt_row + "alp\a" + listed + motion(29, 23) + back + last_row + clear_eol);
    // One Tab rings the bell alone; other keys between two Tabs do too.
    EXPECT_EQ(answer_to("alp\t\r").second, prompt_row + "alp\a" + last_row + clear_eol);
    EXPECT_EQ(answer_to("alp\tx\b\t\r").second.find(listed), std::string::npos);
    // Aborted, the rows come back before the message.
    auto [aborted, left] = answer_to("alp\t\t\007");
    EXPECT_EQ(aborted, "(aborted)");
    EXPECT_NE(left.find(listed + motion(29, 23) + back + motion(4, 0)), std::string::npos) << left;
    // The Tab that completes the common start is the first: the next lists.
    EXPECT_NE(answer_to("a\t\t\r").second.find(listed), std::string::npos);
}

TEST_F(PromptStart, EscAloneLeavesAndEscWithAKeyIsOneKey) {
    auto [answer, shown] = answer_to("ab\033", "x");
    EXPECT_EQ(answer, "(aborted)");
    EXPECT_NE(shown.find("Aborted"), std::string::npos);
    // Sent together, an escape and a letter are Alt and the letter: the bell.
    EXPECT_EQ(answer_to("ab\033x\r").first, "ab");
}

TEST(CandidateLayout, ColumnsAsWideAsTheWidestNameAndACountOfTheRest) {
    struct Case {
        std::vector<int> widths;
        int columns, rows;
        CandidateLayout expected;
    };
    const Case cases[] = {
        // Eight columns of 10 in the 79 usable: the last needs no gap.
        {{5, 8, 6}, 80, 22, {10, 8, 1, 3, 0}},
        {std::vector<int>(17, 8), 80, 22, {10, 8, 3, 17, 0}},
        // Cut: the last row tells how many more.
        {std::vector<int>(100, 4), 20, 4, {6, 3, 3, 9, 91}},
        // A name wider than the row takes the row, cut.
        {{200, 3}, 80, 22, {79, 1, 2, 2, 0}},
        {{}, 80, 22, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CandidateLayout got = lay_out_candidates(c.widths, c.columns, c.rows);
        SCOPED_TRACE(testing::PrintToString(c.widths.size()));
        EXPECT_EQ(got.column_width, c.expected.column_width);
        EXPECT_EQ(got.per_row, c.expected.per_row);
        EXPECT_EQ(got.name_rows, c.expected.name_rows);
        EXPECT_EQ(got.shown, c.expected.shown);
        EXPECT_EQ(got.more, c.expected.more);
    }
}

TEST(CandidateList, TheLowestListingRowsShowTheNamesDownTheColumns) {
    use_test_terminal(6, 20);
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("n" + std::to_string(10 + i));
    int top = 0;
    std::string shown = output_of([&] { top = show_candidates(names); });
    EXPECT_EQ(top, 0);
    // Four listing rows: three of names, down the columns, and the count.
    EXPECT_EQ(shown, motion(0, 0) + "\033[K" + "n10  n13  n16  n19" + motion(0, 1) + "\033[K" +
                         "n11  n14  n17  n20" + motion(0, 2) + "\033[K" + "n12  n15  n18  n21" +
                         motion(0, 3) + "\033[K" + "... and 8 more");
}
