// What folva's screen should show, worked out independently of folva: the
// listing comes from running ls here, and a small model of the view follows
// the movement keys.
#pragma once

#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace e2e {

// The lines folva lists for dir with the given ls flags ("-al", "-alt", ...):
// ls run in folva's environment, its first ("total") line dropped. With utf8,
// in the locale C.UTF-8 (see Options::utf8).
std::vector<std::string> ls_lines(const std::string& flags, const std::string& dir,
                                  bool utf8 = false);

// The absolute, symlink-free name folva shows in its title.
std::string absolute(const std::string& path);

// Where a listing line's file name starts: after the last white space before
// " -> " (a symbolic link) or before the end of the line.
int name_column(const std::string& line);
// A name as the listing escapes it, turned back into the name itself.
std::string unescaped(const std::string& listed);

// A listing line as a row shows it, measured in display columns (as UTF-8):
// cut to cols with '!' in the last column when wider; when its name would
// start in or beyond the last column, the mode field (and more of the start
// as room allows), '!' and the end of the line from the first field that fits.
// As the current line, shifted to its last cols - 1 columns, or for a link
// whose target is too long, from its name, cut with '!'.
std::string shown_line(const std::string& line, int cols);
std::string shifted_line(const std::string& line, int cols);
// Where the cursor stands on the shifted current line.
int shifted_cursor_col(const std::string& line, int cols);

// The title row: "----- Folva: " and the directory, then a blank and dashes to
// the last column; when the name does not fit, '!' and the end of the name,
// the last column blank.
std::string title_line(const std::string& dir, int cols);

// The widths of a long listing's columns (C locale), the widest over its lines.
struct Columns {
    int links = 0, owner = 0, group = 0, size = 0, major = 0, minor = 0;
    bool markers = false; // a mode has an ACL or security-context mark
};
Columns columns_of(const std::vector<std::string>& lines);
// One file's line, as ls lists it alone, laid out in a listing's columns: each
// field as wide as its column, or wider where it needs to be.
std::string in_columns(const std::string& line, const Columns& columns);

// The position and scroll state of one directory view, moved by keys the way
// folva moves it.
struct ViewModel {
    ViewModel(std::vector<std::string> lines, int rows, int cols);

    // Applies one key (a whole escape sequence counts as one key). Unknown keys
    // change nothing.
    void key(std::string_view k);
    // The view after re-reading: the current line is the one at index j.
    void reread(std::vector<std::string> new_lines, int j);
    // A new line below the current one, which becomes current (a copy); laid
    // out in the columns of the listing read, as folva lists one file again.
    void insert_below(std::string line);
    // The current line leaves the listing (a deletion, a move elsewhere).
    void drop_current();
    // The current line's text changes in place (laid out as insert_below's).
    void replace_current(std::string line) { lines[current] = relaid(line); }
    // A line of one file listed again, in the columns of the listing read.
    std::string relaid(const std::string& line) const { return in_columns(line, columns); }
    // The window becomes r x c: the current line keeps its row while it fits,
    // else it goes to the lowest listing row; the rows below show what follows.
    void resize(int r, int c);

    int listing_rows() const { return rows - 2; }
    bool current_is_long() const; // wider than the screen
    int cursor_col() const;
    // Rows 0 .. rows - 3 as they should be shown (trailing blanks trimmed).
    std::vector<std::string> listing() const;

    std::vector<std::string> lines;
    // The listed names (as listed_name gives them) of the tagged lines: their
    // names are shown in reverse video.
    std::set<std::string> tagged;
    // Whether the line at index is tagged.
    bool is_tagged(int index) const;
    Columns columns; // of the lines as read
    int rows, cols;
    int first = 0, last = 0, current = 0, row = 0;
};

// Compares the whole screen with the model: listing rows, title (text and
// reverse video), message row and cursor position, and that only the names
// of tagged lines (when not shown cut or shifted) are in reverse video in
// the listing. Lists what differs.
::testing::AssertionResult shows(const Session& s, const ViewModel& view, const std::string& title,
                                 const std::string& message = "");

// The length of the fatal message "folva: <message>" at the start of text,
// or 0 when text does not start with it: the program's name, and no place
// in its source.
std::size_t fatal_length(std::string_view text, std::string_view message);

// A fatal error's screen: cleared, the message written from the start of the
// last row and shown alone.
::testing::AssertionResult shows_fatal(const Session& s, std::string_view message);

// Changes a file's inode-change time until it is later than `after`: the
// kernel's clock for it is coarse, and the -c order needs distinct times.
timespec touch_ctime_after(const std::string& path, const timespec& after);

} // namespace e2e
