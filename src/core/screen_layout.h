// The screen's rows as folva uses them: the listing from the top, then the
// title row, then the message row, which is the last.
#pragma once

struct ScreenLayout {
    int rows = 0;
    int columns = 0;
    int listing_rows = 0;       // rows 0 .. listing_rows - 1 show the listing
    int lowest_listing_row = 0; // listing_rows - 1
    int title_row = 0;          // just below the listing
    int message_row = 0;        // the last row: messages, prompts, questions
};

// The layout of a screen of that size.
constexpr ScreenLayout layout_of(int rows, int columns) {
    return {rows, columns, rows - 2, rows - 3, rows - 2, rows - 1};
}
