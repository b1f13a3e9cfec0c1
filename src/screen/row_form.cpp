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

} // namespace

RowForm cut_row(const char* text, int length, int columns) {
    return cut_row_of_width(text, length, text_width(text, length), columns);
}

RowForm listing_row(const ShownLine& line, int columns) {
    const char* text = line.text.chars();
    int length = line.text.length();
    int name = line.name_start;
    if (line.width <= columns || line.name_column < columns - 1)
        return cut_row_of_width(text, length, line.width, columns);
    std::vector<int> fields = field_starts(text, name);
    int head = fields.size() >= 2 ? fields[1] : name;
    int room = columns - 1 - text_width(text, head);
    if (room < 1)
        return cut_row_of_width(text, length, line.width, columns);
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
        append_text(row, text + fields[i], length - fields[i], columns);
        return row;
    }
    append_text(row, text, head, columns);
    append_ascii(row, '!');
    append_cut(row, text + name, length - name, columns);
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
    if (start > name && line.is_link)
        append_cut(row, text + name, length - name, columns);
    else
        append_text(row, text + start, length - start, columns - 1);
    return row;
}

int shifted_name_column(const ShownLine& line, int columns) {
    int skipped;
    int start = shifted_start(line, columns, skipped);
    return start > line.name_start ? 0 : line.name_column - skipped;
}
