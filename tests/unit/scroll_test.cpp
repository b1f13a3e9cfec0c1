// The listing rows moved by the terminal's own means, read back from a
// terminal emulator: whichever means the screen layer chooses, the screen
// ends the same, the title row in place and no listing row on the message row.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <vector>

#include "output_capture.h"
#include "screen/paint.h"
#include "screen/scroll.h"
#include "screen/terminal.h"

namespace {

constexpr int screen_rows = 8; // listing rows 0-5, the title row 6, the message row 7
constexpr int screen_columns = 20;

// A terminal that runs what folva sends.
class Emulator {
  public:
    // vt_ is declared before screen_ and so is set first, which vterm_obtain_screen(vt_) relies
    // on. The reset has to come before any bytes are run or cells read.
    Emulator() : vt_(vterm_new(screen_rows, screen_columns)), screen_(vterm_obtain_screen(vt_)) {
        vterm_screen_reset(screen_, 1);
    }
    // Frees the screen along with the terminal, so screen_ needs no call of its own; a copy would
    // free both twice, hence no copying.
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void run(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // A cell never written holds 0 and reads as a blank. Trailing blanks are dropped; in a blank
    // row find_last_not_of gives npos, npos + 1 wraps to 0, and the row comes out as "".
    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < screen_columns; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The listing rows L0-L5, the title and a message, painted afresh.
std::string starting_screen() {
    return output_of([] {
        for (int row = 0; row < 6; ++row) {
            move_cursor(0, row);
            paint_line(("L" + std::to_string(row)).c_str());
        }
        // Each case has a new, empty emulator, so the title remembered from the case before must
        // not count as already on the screen.
        delete[] last_title;
        last_title = nullptr;
        show_title("T ", "x");
        move_cursor(0, screen_layout.message_row);
        std::fputs("msg", stdout);
    });
}

// Paints from wherever the cursor stands, so a row move must leave it at the start of the first
// row it opened.
void paint_new_rows(int count) {
    for (int i = 0; i < count; ++i)
        paint_line(("new" + std::to_string(i)).c_str());
}

struct RowMove {
    const char* name;
    std::function<bool()> move;
    std::vector<std::string> listing; // the listing rows afterwards
};

// The comma expression paints and then yields true; when the scroll is refused, && skips the
// painting and nothing is sent. Rows pushed past row 5 are lost: inserting 2 at 2 drops L4 and L5.
// Deleting 2 at 1 takes L1 and L2 and leaves rows 4 and 5 blank.
const RowMove row_moves[] = {
    {"up a line",
     [] { return scroll_listing_up_line() && (paint_new_rows(1), true); },
     {"L1", "L2", "L3", "L4", "L5", "new0"}},
    {"down a line",
     [] { return scroll_listing_down_line() && (paint_new_rows(1), true); },
     {"new0", "L0", "L1", "L2", "L3", "L4"}},
    {"up 2",
     [] { return scroll_listing_up(2) && (paint_new_rows(2), true); },
     {"L2", "L3", "L4", "L5", "new0", "new1"}},
    {"down 2",
     [] { return scroll_listing_down(2) && (paint_new_rows(2), true); },
     {"new0", "new1", "L0", "L1", "L2", "L3"}},
    {"insert 2 at 2",
     [] { return insert_listing_rows(2, 2, [] { paint_new_rows(2); }); },
     {"L0", "L1", "new0", "new1", "L2", "L3"}},
    {"delete 2 at 1", [] { return delete_listing_rows(1, 2); }, {"L0", "L3", "L4", "L5", "", ""}},
    {"insert 1 at 4",
     [] { return insert_listing_rows(4, 1, [] { paint_new_rows(1); }); },
     {"L0", "L1", "L2", "L3", "new0", "L4"}},
    {"delete 1 at 0", [] { return delete_listing_rows(0, 1); }, {"L1", "L2", "L3", "L4", "L5", ""}},
};

struct Means {
    const char* name;
    std::function<void()> set_up; // over the test terminal's cm, ce, cs, sr, al, dl
    // Read by the index of row_moves, so a row move added or reordered there needs the same change
    // in each of these strings.
    const char* can;              // y or n for each row move, in order
};

// With only the n-line forms the moves by one row are refused, the 1st, 2nd, 7th and 8th, which
// gives "nnyyyynn". Scrolling the whole screen serves the four moves of the whole listing but not
// those starting at a given row.
const Means all_means[] = {
    {"a scroll region", [] {}, "yyyyyyyy"},
    {"line insert and delete", [] { cs = nullptr; }, "yyyyyyyy"},
    {"insert and delete of n lines only",
     [] {
         cs = al = dl = sr = nullptr;
         AL = "\033[%p1%dL";
         DL = "\033[%p1%dM";
     },
     "nnyyyynn"},
    {"scrolling the whole screen",
     [] {
         cs = al = dl = nullptr;
         sf = "\n";
     },
     "yyyynnnn"},
    {"none", [] { cs = al = dl = sr = nullptr; }, "nnnnnnnn"},
};

} // namespace

TEST(ScrollTest, EveryMeansOfMovingRowsEndsOnTheSameScreen) {
    // "T x " and 16 dashes fill the 20 columns exactly.
    const std::string title = "T x " + std::string(16, '-');
    for (const Means& means : all_means) {
        for (std::size_t i = 0; i < std::size(row_moves); ++i) {
            const RowMove& move = row_moves[i];
            use_test_terminal(screen_rows, screen_columns);
            // Comes after use_test_terminal, which sets the capabilities that this takes away or
            // replaces.
            means.set_up();
            Emulator terminal;
            terminal.run(starting_screen());
            bool moved = false;
            std::string sent = output_of([&] { moved = move.move(); });
            terminal.run(sent);
            std::string context = std::string(move.name) + " by " + means.name;
            ASSERT_EQ(moved, means.can[i] == 'y') << context;
            if (!moved) {
                // A refused move must have sent nothing, as a half-done one would leave the screen
                // in a state its caller does not know of.
                EXPECT_EQ(sent, "") << context;
                continue;
            }
            for (int row = 0; row < 6; ++row)
                EXPECT_EQ(terminal.row(row), move.listing[row]) << context << ", row " << row;
            EXPECT_EQ(terminal.row(6), title) << context;
            // Some means carry the message away with the rows, so a blank row will do as well, but
            // never a piece of the listing or the title.
            std::string message = terminal.row(7);
            EXPECT_TRUE(message == "msg" || message.empty()) << context << ": " << message;
        }
    }
    // The capabilities and the screen size are shared by the whole test program.
    use_test_terminal(24, 80);
}
