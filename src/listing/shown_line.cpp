#include "listing/shown_line.h"

#include <cstring>
#include <string_view>

#include "core/text_columns.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"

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
    shown.is_link =
        std::string_view(chars, length).find(" -> ", name_start) != std::string_view::npos;
    return shown;
}

} // namespace

ShownLine shown_line(const DirView& view, const LineNode& line) {
    if (is_text_line(line))
        return shown_line_of_text(text_of(line));
    int name_start = 0;
    String text = packed_line_text(view, line, name_start);
    return measured(text, name_start);
}

ShownLine shown_line_of_text(const String& text) {
    return measured(text, file_name_column(text.chars(), text.length()));
}

ShownLine shown_line_of_text(const char* text, int length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return shown_line_of_text(String::adopt(copy));
}

int name_screen_column(const DirView& view) {
    return shown_line(view, *view.current).name_column;
}
