// What one screen row shows for a text, column by column: the bytes sent for
// it and where each column's bytes start. Rows are compared and rewritten as
// columns, so an update never splits a character, and only printable bytes
// are ever in a row.
#pragma once

#include <string>
#include <vector>

#include "listing/shown_line.h"

struct RowForm {
    std::string bytes;       // what is sent for the whole row
    std::vector<int> starts; // starts[c]: where column c's bytes begin; the last: the end
    // The columns from..to-1 are shown apart (a tagged line's name); none when equal.
    int standout_from = 0, standout_to = 0;
    // Columns shown in a colour (see name_colours.h): a name's, a link target's.
    struct ColourSpan {
        int from = 0, to = 0, colour = 0;
        bool operator==(const ColourSpan&) const = default;
    };
    ColourSpan name_colour, target_colour;
    // The columns 0..underline_to-1 are underlined (the current line's).
    int underline_to = 0;

    RowForm() {
        // Room for a usual row at once: rows are built for every update.
        bytes.reserve(160);
        starts.reserve(160);
        starts.push_back(0);
    }
    int width() const { return static_cast<int>(starts.size()) - 1; }
    // The right half of a wide character has no bytes of its own.
    bool is_right_half(int column) const { return starts[column] == starts[column + 1]; }
    // Bytes of the columns from..to-1.
    int bytes_between(int from, int to) const { return starts[to] - starts[from]; }
    const char* at(int column) const { return bytes.data() + starts[column]; }
    bool stands_out(int column) const { return column >= standout_from && column < standout_to; }
    bool has_standout() const { return standout_from < standout_to; }
    int colour_at(int column) const {
        if (column >= name_colour.from && column < name_colour.to)
            return name_colour.colour;
        if (column >= target_colour.from && column < target_colour.to)
            return target_colour.colour;
        return 0;
    }
    bool underlined(int column) const { return column < underline_to; }
    // Anything but plain text: standout, colour or underline.
    bool has_marks() const {
        return has_standout() || name_colour.colour != 0 || target_colour.colour != 0 ||
               underline_to > 0;
    }
};

// Whether the two rows mark the same columns the same way.
inline bool same_marks(const RowForm& a, const RowForm& b) {
    return a.standout_from == b.standout_from && a.standout_to == b.standout_to &&
           a.name_colour == b.name_colour && a.target_colour == b.target_colour &&
           a.underline_to == b.underline_to;
}

// Whether column c shows the same in both rows.
inline bool same_column(const RowForm& a, const RowForm& b, int c) {
    if (a.stands_out(c) != b.stands_out(c) || a.colour_at(c) != b.colour_at(c) ||
        a.underlined(c) != b.underlined(c))
        return false;
    int length = a.bytes_between(c, c + 1);
    if (length != b.bytes_between(c, c + 1))
        return false;
    if (length == 1) // the usual case, worth its own test
        return a.bytes[a.starts[c]] == b.bytes[b.starts[c]];
    return a.bytes.compare(a.starts[c], length, b.bytes, b.starts[c], length) == 0;
}

// Appends the shown form of text while it fits in `limit` columns of the row
// in all; returns how many bytes of text went in.
int append_text(RowForm& row, const char* text, int length, int limit);
// Blanks up to `columns` columns in all.
void pad_to(RowForm& row, int columns);
void append_ascii(RowForm& row, char c);

// Any text: whole when it fits in `columns`, else cut before the last column,
// which shows '!' (a wide character that would not fit there is left out).
RowForm cut_row(const char* text, int length, int columns);

// A listing line (its name's columns marked to stand out when tagged). Cut like any text, but when
// its file name would start in or beyond the last column: the start of the line (the mode field at
// least),
// '!', and the end of the line from a field whose start leaves the name whole
// in view, or from the name itself cut at the last column.
RowForm listing_row(const ShownLine& line, int columns);

// A long current line shifted left so that its end is in view, in at most
// columns - 1 columns. A link's name is never shifted out of view: when its
// target is too long the row starts with the name and is cut with '!'.
RowForm shifted_row(const ShownLine& line, int columns);
// The screen column where the name begins in that row (0 when a plain name
// is too wide to begin in view).
int shifted_name_column(const ShownLine& line, int columns);
