#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "locale_scope.h"
#include "output_capture.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

class PaintTest : public testing::Test {
  protected:
    void SetUp() override { use_test_terminal(24, 10); }

    static std::string update(const char* old_text, const char* new_text, int row = 3) {
        return output_of([&] {
            update_line(old_text, std::strlen(old_text), new_text, std::strlen(new_text), row);
        });
    }
};

} // namespace

TEST_F(PaintTest, LinesAreCutWithAMarkAndEndOnTheNextRow) {
    struct Case {
        int am, xn;
        const char* text;
        std::string sent;
    };
    const Case cases[] = {
        {1, 1, "short", "short\r\n"},
        {1, 1, "exactly10c", "exactly10c\r\n"},
        {1, 1, "eleven chars", "eleven ch!\r\n"},
        {1, 0, "exactly10c", "exactly10c"},
        {1, 0, "eleven chars", "eleven ch!"},
        {0, 0, "eleven chars", "eleven ch!\r\n"},
        {1, 0, "short", "short\r\n"},
    };
    for (const Case& c : cases) {
        am = c.am;
        xn = c.xn;
        EXPECT_EQ(output_of([&] { paint_line(c.text); }), c.sent)
            << c.text << " am=" << c.am << " xn=" << c.xn;
    }
}

TEST_F(PaintTest, UpdateSendsOnlyWhatDiffers) {
    EXPECT_EQ(update("abcdef", "abcdef"), "");
    EXPECT_EQ(update("abcdef", "abXdef"), motion(2, 3) + "X");
    // Two unchanged characters cost less than a motion past them.
    EXPECT_EQ(update("abcdef", "aXYdeZ"), motion(1, 3) + "XYdeZ");
    EXPECT_EQ(update("abcdef", "abc"), motion(3, 3) + "\033[K");
    EXPECT_EQ(update("abc", "abcdef"), motion(3, 3) + "def");
    // A row written afresh would cost more than its changed stretch.
    EXPECT_EQ(update("abcdefghij", "ABCDEFghij"), motion(0, 3) + "ABCDEF");
    // Lines wider than the screen compare as shown, cut with '!'.
    EXPECT_EQ(update("0123456789abc", "0123456789xyz"), "");
    EXPECT_EQ(update("0123456789", "0123456789abc"), motion(9, 3) + "!");
}

TEST_F(PaintTest, UpdateMovesPastWhatIsLongerThanAMotion) {
    use_test_terminal(24, 40);
    EXPECT_EQ(update("a123456789b", "A123456789B"), motion(0, 3) + "A" + motion(10, 3) + "B");
    EXPECT_EQ(update("a123456789b", "A123456789"), motion(0, 3) + "A" + motion(10, 3) + "\033[K");
}

TEST_F(PaintTest, UpdateStartsFromWhereTheCursorIsKnownToStand) {
    use_test_terminal(24, 40);
    auto from = [](const char* a, const char* b, int at_col, int at_row, int* end = nullptr) {
        return output_of([&] {
            int e = update_line(a, std::strlen(a), b, std::strlen(b), 3, at_col, at_row);
            if (end)
                *end = e;
        });
    };
    int end = 0;
    // Just below, same column: a line feed. From the row above, further left:
    // a return, a line feed and the few unchanged characters before the change.
    EXPECT_EQ(from("abcdef", "abXdef", 2, 2, &end), "\nX");
    EXPECT_EQ(end, 3);
    EXPECT_EQ(from("abcdef", "abXdef", 30, 2), "\r\nabX");
    // On the row, a little to the left: the characters up to the change.
    EXPECT_EQ(from("abcdef", "abcdXf", 1, 3), "bcdX");
    // Far away: a motion as without knowing.
    EXPECT_EQ(from("abcdefghijklmnop", "abcdefghijklmnoX", 0, 10), motion(15, 3) + "X");
    // After the last column of a terminal that waits there, only a return
    // and a line feed are sure.
    EXPECT_EQ(from("abcdef", "Xbcdef", 40, 2), "\r\nX");
    EXPECT_EQ(from("abcdef", "abcdef", 1, 2, &end), "");
    EXPECT_EQ(end, -1);
}

TEST_F(PaintTest, AnOverstrikingTerminalClearsFromTheFirstDifference) {
    os = 1;
    EXPECT_EQ(update("abcdef", "abXdef"), motion(2, 3) + "\033[KXdef");
    EXPECT_EQ(update("abc", "abcdef"), motion(3, 3) + "\033[Kdef");
    EXPECT_EQ(update("abcdef", "abc"), motion(3, 3) + "\033[K");
    os = 0;
}

TEST(TitleTest, PrefixNameBlankAndDashesCutToTheWidth) {
    struct Case {
        int columns;
        const char* prefix;
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {20, "--- F: ", "/usr", "--- F: /usr --------"},
        // Too long: the end of the name stays, after '!', the last column blank.
        {20, "--- F: ", "/usr/local/share/x", "--- F: !cal/share/x "},
        {40, "----- Folva: ", "/tmp/nu-work/very/deeply/nested",
         "----- Folva: !u-work/very/deeply/nested "},
        {8, "--- F: ", "/usr", "--- F: !"},
        {20, "--- F: ", "/usr/local/s", "--- F: /usr/local/s "}, // ends at columns - 2
        {20, "--- F: ", "/usr/local/", "--- F: /usr/local/ -"},
        {20, "--- F: ", nullptr, "--- F:  ------------"},
        {5, "--- F: ", "/usr", "--- !"},
        {7, "--- F: ", "/usr", "--- F: "},
    };
    for (const Case& c : cases) {
        use_test_terminal(24, c.columns);
        char* title = build_title(c.prefix, c.name);
        EXPECT_STREQ(title, c.title) << c.name;
        delete[] title;
    }
}

TEST(TitleTest, ShowingTheTitleAgainRepaintsItInReverse) {
    use_test_terminal(24, 20);
    delete[] last_title;
    last_title = nullptr;
    const std::string whole = motion(0, 22) + "\033[7m--- F: /usr --------\033[m";
    EXPECT_EQ(output_of([] { show_title("--- F: ", "/usr"); }), whole);
    EXPECT_EQ(output_of([] { show_title(nullptr, nullptr); }), whole);
    EXPECT_EQ(output_of([] { show_title("--- F: ", "/usr/bin"); }),
              motion(0, 22) + "\033[7m" + motion(11, 22) + "/bin \033[m");
}

// In a UTF-8 locale rows are compared as columns: the bytes sent are those of
// the characters that change, and a wide character is written whole.
TEST_F(PaintTest, Utf8RowsAreUpdatedColumnByColumn) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    const char* wide = "中"; // 中
    EXPECT_EQ(update("aücd", "aücX"), motion(3, 3) + "X");
    EXPECT_EQ(update("aücd", "aöcd"), motion(1, 3) + "ö");
    EXPECT_EQ(update((std::string("a") + wide + "b").c_str(), "axyb"), motion(1, 3) + "xy");
    EXPECT_EQ(update("axyb", (std::string("a") + wide + "b").c_str()), motion(1, 3) + wide);
    // Only the half of the wide character that moved: both halves are written.
    EXPECT_EQ(update((std::string("ab") + wide).c_str(), (std::string("a") + wide + "b").c_str()),
              motion(1, 3) + wide + "b");
    // Twelve ü on ten columns: nine and the mark, however many bytes.
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += "ü";
    EXPECT_EQ(output_of([&] { paint_line(twelve.c_str()); }), twelve.substr(0, 18) + "!\r\n");
    EXPECT_EQ(update(twelve.c_str(), (twelve + "x").c_str()), "");
}

TEST(TitleTest, Utf8NamesFillTheRowInColumns) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    use_test_terminal(24, 20);
    struct Case {
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {"/tmp/été", "--- F: /tmp/été ----"},
        {"/tmp/日本語", "--- F: /tmp/日本語 -"},
        // Cut at the left by whole characters, the last column blank.
        {"/tmp/日本語日", "--- F: !mp/日本語日 "},
        {"/tmp/日本語日本", "--- F: !/日本語日本 "},
        // A wide character that would not fit whole goes: two blanks.
        {"/tmp/日本語日本語", "--- F: !本語日本語  "},
        {"/tmp/x\x1b]2;T\x07", "--- F: /tmp/x?]2;T? "},
    };
    for (const Case& c : cases) {
        char* title = build_title("--- F: ", c.name);
        EXPECT_STREQ(title, c.title) << c.name;
        delete[] title;
    }
}

TEST(MessageTest, NamesAreShownPrintableAndCutBeforeTheLastColumn) {
    LocaleScope scope("C.UTF-8");
    ASSERT_TRUE(scope.ok);
    use_test_terminal(24, 10);
    auto shown = [](const char* text, const char* arg) {
        std::string sent = output_of([&] { show_message(text, arg); });
        return sent.substr(sent.rfind("\033[K") + 3);
    };
    EXPECT_EQ(shown("`%'", "éé"), "`éé'");
    EXPECT_EQ(shown("`%' gone", "ééé"), "`ééé' gon");
    EXPECT_EQ(shown("`%'", "a\x1b]2;\x9b"), "`a?]2;?'");
    EXPECT_EQ(shown("`%'", "中中中中中"), "`中中中中");
}
