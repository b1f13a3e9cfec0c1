// The names a completion may go on to, listed in columns on the lowest
// listing rows above a prompt, and the listing painted back over them.
#pragma once

#include <string>
#include <vector>

#include "core/dir_view.h"

// How names of these widths are laid out on at most `rows` rows of
// `columns` columns: all of them when they fit, else the first `shown` and
// a last row that says how many more there are.
struct CandidateLayout {
    int column_width = 0; // the widest name and a gap of two, at most the row
    int per_row = 0;      // columns of names
    int name_rows = 0;    // rows with names
    int shown = 0;        // names shown, in columns from the first
    int more = 0;         // names not shown
};
CandidateLayout lay_out_candidates(const std::vector<int>& widths, int columns, int rows);

// Lists the names on the lowest listing rows, the rows above them left as
// they are; returns the first row used. The cursor is left anywhere.
int show_candidates(const std::vector<std::string>& names);

// The listing rows from `from` up to `to` (not included) painted again as
// the view shows them, the current line as the current line. The cursor is
// left anywhere.
void repaint_listing_rows(const DirView& view, int from, int to);
