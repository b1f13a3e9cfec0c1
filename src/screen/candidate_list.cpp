/*
 * Lists names in columns at the bottom of the listing, and later paints listing rows back over
 * them. The layout is worked out first from widths and screen size alone; show_candidates then
 * draws that grid so that it ends on the lowest listing row. The top row it returns is counted as
 * repaint_listing_rows counts its rows, from 0 at the top of the screen.
 */
#include "screen/candidate_list.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/text_columns.h"
#include "listing/shown_line.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

constexpr int gap = 2;

// The last column is never written: a terminal may wrap there.
int usable_columns(int columns) {
    // At least 1 however narrow the screen, as the column width divides by it later.
    return std::max(1, columns - 1);
}

void write_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// A name as the row shows it: printable, cut to the column.
std::string fitted(const std::string& name, int width) {
    int size = static_cast<int>(name.size());
    return shown_text(name.data(), bytes_in_columns(name.data(), size, width));
}

} // namespace

CandidateLayout lay_out_candidates(const std::vector<int>& widths, int columns, int rows) {
    CandidateLayout layout;
    int count = static_cast<int>(widths.size());
    if (count == 0 || rows < 1)
        return layout;
    int usable = usable_columns(columns);
    int widest = *std::max_element(widths.begin(), widths.end());
    layout.column_width = std::min(widest + gap, usable);
    // The last column of names needs no gap after it.
    layout.per_row = std::max(1, (usable + gap) / layout.column_width);
    // Rounded up: with 80 columns and a widest name of 18, a column takes 20, (79 + 2) / 20 gives
    // 4 a row, and 10 names need 3 rows.
    int rows_needed = (count + layout.per_row - 1) / layout.per_row;
    if (rows_needed <= rows) {
        layout.name_rows = rows_needed;
        layout.shown = count;
        return layout;
    }
    // One row is kept for the count of the rest. With a single row no name is shown, and more is
    // the whole count.
    layout.name_rows = rows - 1;
    layout.shown = layout.name_rows * layout.per_row;
    layout.more = count - layout.shown;
    return layout;
}

int show_candidates(const std::vector<std::string>& names) {
    std::vector<int> widths;
    widths.reserve(names.size());
    for (const std::string& name : names)
        widths.push_back(text_width(name.data(), static_cast<int>(name.size())));
    CandidateLayout layout =
        lay_out_candidates(widths, screen_layout.columns, screen_layout.listing_rows);
    int rows = layout.name_rows + (layout.more > 0 ? 1 : 0);
    // With no names, rows is 0 and this is the row below the listing, with nothing drawn.
    int top = screen_layout.lowest_listing_row - rows + 1;
    for (int row = 0; row < layout.name_rows; ++row) {
        move_cursor(0, top + row);
        clear_to_eol();
        // Down the columns, as ls lists names.
        std::string text;
        for (int col = 0; col < layout.per_row; ++col) {
            int index = col * layout.name_rows + row;
            // Indexes only grow along a row, so the first one past the end finishes it: 10 names
            // in 3 rows give 0, 3, 6, 9, then 1, 4, 7.
            if (index >= layout.shown)
                break;
            int width = layout.column_width - (col + 1 < layout.per_row ? gap : 0);
            std::string name = fitted(names[static_cast<std::size_t>(index)], width);
            // Measured on the text as cut and made printable, which may differ in width from the
            // raw name.
            int pad = layout.column_width - text_width(name.data(), static_cast<int>(name.size()));
            text += name;
            if (col + 1 < layout.per_row && index + layout.name_rows < layout.shown)
                text.append(static_cast<std::size_t>(pad), ' ');
        }
        write_text(text);
    }
    if (layout.more > 0) {
        move_cursor(0, screen_layout.lowest_listing_row);
        clear_to_eol();
        write_text("... and " + std::to_string(layout.more) + " more");
    }
    return top;
}

void repaint_listing_rows(const DirView& view, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, screen_layout.listing_rows);
    // Null from here on means the view has no more lines; the rows left are still cleared.
    const LineNode* line = view.first_on_screen;
    for (int row = 0; row < from && line != nullptr; ++row)
        line = line == view.last_on_screen ? nullptr : line->next;
    for (int row = from; row < to; ++row) {
        move_cursor(0, row);
        clear_to_eol();
        if (line == nullptr)
            continue;
        paint_listing_row(shown_line(view, *line), line == view.current);
        line = line == view.last_on_screen ? nullptr : line->next;
    }
}
