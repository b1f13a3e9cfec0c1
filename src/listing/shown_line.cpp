/*
 * Lines of both kinds end in one measuring step, which needs a text and the byte offset of its
 * name: a packed line gets both from its layout, a text line has its name searched for. Offsets
 * are in bytes and widths in screen columns, so the two must not be mixed.
 */
#include "listing/shown_line.h"

#include <cstring>
#include <string_view>

#include "core/text_columns.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/name_colours.h"

namespace {

// The rest of what a line shows, from its text and where its name begins.
ShownLine measured(String text, int name_start) {
    ShownLine shown;
    shown.text = text;
    shown.name_start = name_start;
    const char* chars = text.chars();
    int length = text.length();
    shown.name_column = text_width(chars, name_start);
    shown.width = shown.name_column + text_width(chars + name_start, length - name_start);
    // Listed names are escaped: no " -> " within one, so the first after the
    // name's start is a link's arrow.
    std::size_t arrow = std::string_view(chars, length).find(" -> ", name_start);
    shown.is_link = arrow != std::string_view::npos;
    // With "a -> b" starting at byte 10, the arrow is found at 11: the name ends there, though
    // width still counts the target.
    int name_end = shown.is_link ? static_cast<int>(arrow) : length;
    shown.name_width = text_width(chars + name_start, name_end - name_start);
    if (name_colours_on()) {
        LineColours colours = line_colours(chars, length, name_start, name_end);
        shown.name_colour = colours.name;
        shown.target_colour = colours.target;
    }
    return shown;
}

} // namespace

ShownLine shown_line(const DirView& view, const LineNode& line) {
    ShownLine shown;
    if (is_text_line(line)) {
        shown = shown_line_of_text(text_of(line));
    } else {
        int name_start = 0;
        String text = packed_line_text(view, line, name_start);
        shown = measured(text, name_start);
    }
    // Set after the branches, since either replaces shown whole and measuring knows only the text.
    shown.tagged = line.tagged;
    return shown;
}

ShownLine shown_line_of_text(const String& text) {
    return measured(text, file_name_column(text.chars(), text.length()));
}

ShownLine shown_line_of_text(const char* text, int length) {
    // The text need not end in a NUL, so one is added to the copy.
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return shown_line_of_text(String::adopt(copy));
}

// The view must have a current line, which one newly read may lack.
int name_screen_column(const DirView& view) {
    return shown_line(view, *view.current).name_column;
}
