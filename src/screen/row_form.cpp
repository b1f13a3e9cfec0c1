#include "screen/row_form.h"

#include "core/text_columns.h"
#include "listing/line_fields.h"

namespace {

void add_char(RowForm& row, const char* text, const TextChar& c) {
    if (!c.printable) {
        append_ascii(row, '?');
        return;
    }
    int end_before = static_cast<int>(row.bytes.size());
    if (c.width == 0) {
        // A combining mark belongs to the column before; with none, it is left out.
        int w = row.width();
        if (w == 0)
            return;
        row.bytes.append(text, c.bytes);
        int end = static_cast<int>(row.bytes.size());
        if (w >= 2 && row.starts[w - 1] == end_before)
            row.starts[w - 1] = end; // after a wide character: its right half moves too
        row.starts[w] = end;
        return;
    }
    row.bytes.append(text, c.bytes);
    int end = static_cast<int>(row.bytes.size());
    row.starts.push_back(end);
    if (c.width == 2)
        row.starts.push_back(end);
}

} // namespace

void append_ascii(RowForm& row, char c) {
    row.bytes += c;
    row.starts.push_back(static_cast<int>(row.bytes.size()));
}

int append_text(RowForm& row, const char* text, int length, int limit) {
    int offset = 0;
    while (offset < length) {
        // Most of a listing is printable ASCII: one byte, one column.
        int room = limit - row.width();
        int run = 0;
        while (run < room && offset + run < length && text[offset + run] >= 0x20 &&
               text[offset + run] < 0x7f)
            ++run;
        if (run > 0) {
            int end = static_cast<int>(row.bytes.size());
            row.bytes.append(text + offset, run);
            for (int i = 1; i <= run; ++i)
                row.starts.push_back(end + i);
            offset += run;
            continue;
        }
        TextChar c = next_text_char(text + offset, length - offset);
        if (row.width() + c.width > limit)
            break;
        add_char(row, text + offset, c);
        offset += c.bytes;
    }
    return offset;
}

void pad_to(RowForm& row, int columns) {
    while (row.width() < columns)
        append_ascii(row, ' ');
}

namespace {

void append_cut(RowForm& row, const char* text, int length, int columns) {
    append_text(row, text, length, columns - 1);
    pad_to(row, columns - 1);
    append_ascii(row, '!');
}

} // namespace

namespace {

// cut_row for a text known to be width columns wide.
RowForm cut_row_of_width(const char* text, int length, int width, int columns) {
    RowForm row;
    if (width <= columns)
        append_text(row, text, length, columns);
    else if (columns > 0)
        append_cut(row, text, length, columns);
    return row;
}

// Where a shifted row starts in the text: the first character from which
// the rest of the line fits in columns - 1; skipped is set to the columns
// before it.
int shifted_start(const ShownLine& line, int columns, int& skipped) {
    const char* text = line.text.chars();
    int length = line.text.length();
    int over = line.width - (columns - 1);
    int start = 0;
    for (skipped = 0; start < length && skipped < over;) {
        TextChar c = next_text_char(text + start, length - start);
        skipped += c.width;
        start += c.bytes;
    }
    return start;
}

// A line's name, from `column` of the row on, as far as the row shows it:
// standing out when tagged, in its colour; a link's target after it in its own.
void mark_name(RowForm& row, const ShownLine& line, int column) {
    auto clipped = [&](int from, int to, int colour) {
        from = from < 0 ? 0 : from;
        to = to > row.width() ? row.width() : to;
        return from < to ? RowForm::ColourSpan{from, to, colour} : RowForm::ColourSpan{};
    };
    RowForm::ColourSpan name = clipped(column, column + line.name_width, 1);
    if (line.tagged && name.colour != 0) {
        row.standout_from = name.from;
        row.standout_to = name.to;
    }
    if (line.name_colour != 0 && name.colour != 0)
        row.name_colour = {name.from, name.to, line.name_colour};
    if (line.target_colour != 0) {
        constexpr int arrow = 4; // " -> "
        int end_of_line = column + line.width - line.name_column;
        row.target_colour =
            clipped(column + line.name_width + arrow, end_of_line, line.target_colour);
    }
}

// The marks end before the column that cuts the row.
void end_marks_at(RowForm& row, int column) {
    auto end = [column](int& to) { to = to > column ? column : to; };
    end(row.standout_to);
    end(row.name_colour.to);
    end(row.target_colour.to);
    if (row.standout_to <= row.standout_from)
        row.standout_from = row.standout_to = 0;
    for (RowForm::ColourSpan* span : {&row.name_colour, &row.target_colour})
        if (span->to <= span->from)
            *span = {};
}

} // namespace

RowForm cut_row(const char* text, int length, int columns) {
    return cut_row_of_width(text, length, text_width(text, length), columns);
}

RowForm listing_row(const ShownLine& line, int columns) {
    const char* text = line.text.chars();
    int length = line.text.length();
    int name = line.name_start;
    if (line.width <= columns || line.name_column < columns - 1) {
        RowForm row = cut_row_of_width(text, length, line.width, columns);
        mark_name(row, line, line.name_column);
        // The '!' that cuts the row is not the name's.
        if (line.width > columns)
            end_marks_at(row, columns - 1);
        return row;
    }
    std::vector<int> fields = field_starts(text, name);
    int head = fields.size() >= 2 ? fields[1] : name;
    int room = columns - 1 - text_width(text, head);
    if (room < 1) {
        RowForm row = cut_row_of_width(text, length, line.width, columns);
        mark_name(row, line, line.name_column);
        end_marks_at(row, columns - 1);
        return row;
    }
    RowForm row;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        int tail_width = text_width(text + fields[i], length - fields[i]);
        if (tail_width > room)
            continue;
        // The head takes what the tail leaves; it cannot reach the tail, as
        // the whole line would then fit.
        append_text(row, text, fields[i], columns - 1 - tail_width);
        pad_to(row, columns - 1 - tail_width);
        append_ascii(row, '!');
        int tail_column = row.width();
        append_text(row, text + fields[i], length - fields[i], columns);
        mark_name(row, line, tail_column + text_width(text + fields[i], name - fields[i]));
        return row;
    }
    append_text(row, text, head, columns);
    append_ascii(row, '!');
    int name_column = row.width();
    append_cut(row, text + name, length - name, columns);
    mark_name(row, line, name_column);
    end_marks_at(row, columns - 1);
    return row;
}

RowForm shifted_row(const ShownLine& line, int columns) {
    const char* text = line.text.chars();
    int length = line.text.length();
    int name = line.name_start;
    int skipped;
    int start = shifted_start(line, columns, skipped);
    RowForm row;
    // A link's name stays in view, cut short at the right; a plain name too
    // wide for the screen is still shown by its end.
    if (start > name && line.is_link) {
        append_cut(row, text + name, length - name, columns);
        mark_name(row, line, 0);
        end_marks_at(row, columns - 1);
    } else {
        append_text(row, text + start, length - start, columns - 1);
        mark_name(row, line, line.name_column - skipped);
    }
    return row;
}

int shifted_name_column(const ShownLine& line, int columns) {
    int skipped;
    int start = shifted_start(line, columns, skipped);
    return start > line.name_start ? 0 : line.name_column - skipped;
}
