/*
 * Feeds scripted keys to the routines that wait for a single key, catches what they write, and
 * compares both the answer and the exact bytes. Each test sets up the 24 by 80 test terminal
 * first, so the message row is row 24. Reading happens inside the captured call, with the
 * KeyboardFeed made beforehand. The terminal strings and message_shown are globals that outlive a
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dir_view.h"
#include "keyboard_feed.h"
#include "output_capture.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/terminal.h"

namespace {

// The one wait behind every question: the question again whenever the read
// comes back without a key, in standout when asked, and the key returned.
TEST(AskForKey, ShowsTheQuestionUntilAKeyComes) {
    use_test_terminal(24, 80);
    so = "\033[7m";
    se = "\033[27m";
    const std::string row = "\033[24;1H\033[K";
    struct {
        Emphasis emphasis;
        std::string shown;
    } cases[] = {
        {Emphasis::plain, row + "sort `x'? "},
        {Emphasis::standout, "\033[7m" + row + "sort `x'? \033[27m"},
    };
    for (const auto& c : cases) {
        // The byte \xff makes the first read give no key, so the question is written once for it
        // and once more for the arrow sequence; hence c.shown is expected twice.
        KeyboardFeed feed("\xff\033[A");
        int key = 0;
        std::string shown = output_of(
            [&] { key = ask_for_key("sort `%'? ", "x", Covers::message_row, c.emphasis); });
        EXPECT_EQ(key, KEY_UP) << "a whole key sequence";
        EXPECT_EQ(testing::PrintToString(shown), testing::PrintToString(c.shown + c.shown));
    }
    // Null is what use_test_terminal leaves in both, so standout does not leak into later drawing.
    so = se = nullptr;
}

TEST(WaitForKey, AnyKeyToContinueTakesAWholeKeySequence) {
    use_test_terminal(24, 80);
    // Were only the escape byte taken, the next read would start inside the sequence and not give
    // j.
    KeyboardFeed feed("\033[1;5Cj");
    int next = 0;
    output_of([&] {
        wait_for_key("Press Any Key to Continue");
        next = read_whole_key();
    });
    EXPECT_EQ(next, 'j');
}

// What confirm answers for keys, and what it writes meanwhile.
class Confirm : public testing::Test {
  protected:
    void SetUp() override { use_test_terminal(24, 80); }
    // The answer goes to the end of answers because the return value carries the bytes written.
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
    // Here \x80 is a key that means no after one question, unlike \xff, which counts as no key and
    // brings the question again.
    struct {
        std::string key;
        bool yes;
    } cases[] = {{"y", true},   {"Y", true},     {"n", false},   {"N", false},
                 {"\r", false}, {"\033", false}, {" ", false},   {"x", false},
                 {"q", false},  {"\x07", false}, {"\x80", false}};
    for (const auto& c : cases) {
        std::vector<bool> answers;
        // Set beforehand, so that finding it false afterwards shows that confirm cleared it.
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
    // n answers the first question, Y the second, and y must remain for read_raw_key.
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
