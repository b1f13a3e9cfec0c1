#include "commands/search.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "commands/movement.h"
#include "listing/line_fields.h"
#include "screen/line_editor.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

Outcome search(Editor& editor, bool forward) {
    DirView& view = top_view(editor);
    std::optional<String> answer =
        prompt_for(forward ? "Search forward for: " : "Search backward for: ", view, false);
    if (!answer)
        return Outcome::cursor_away;
    LineNode* start = forward ? view.current->next : view.current->prev;
    int row = view.cursor_row + (forward ? 1 : -1);
    LineNode* found = start ? find_line(editor, start, answer->chars(), row, forward) : nullptr;
    if (found == nullptr) {
        show_message("no match");
        return Outcome::cursor_away;
    }
    if (row >= 0 && row < editor.screen.listing_rows) {
        move_within_screen(view, found, row);
    } else {
        // The rows are painted anew: the found line at once as the current one.
        ShownLine shown = repaint_listing_rows(editor.screen, view, found, found, true);
        view.current = found;
        place_cursor_on_shown(view, 0, shown);
    }
    return Outcome::done;
}

} // namespace

Outcome search_forward(Editor& editor) {
    return search(editor, true);
}

Outcome search_backward(Editor& editor) {
    return search(editor, false);
}

LineNode* find_line(Editor& editor, LineNode* start, const char* pattern, int& row, bool forward) {
    String& remembered = editor.search_pattern;
    if (pattern[0] != '\0')
        remembered = String(pattern);
    else if (remembered.length() == 0)
        return nullptr;
    std::string_view wanted(remembered.chars(), remembered.length());
    for (LineNode* line = start; line != nullptr; line = forward ? line->next : line->prev) {
        if (line_name_holds(*line, wanted))
            return line;
        row += forward ? 1 : -1;
    }
    return nullptr;
}
