#include "commands/search.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "commands/movement.h"
#include "listing/line_scan.h"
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
    LineNode* found =
        start ? find_line(editor, view, start, answer->chars(), row, forward) : nullptr;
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

LineNode* find_line(Editor& editor, const DirView& view, LineNode* start, const char* pattern,
                    int& row, bool forward) {
    String& remembered = editor.search_pattern;
    if (pattern[0] != '\0')
        remembered = String(pattern);
    else if (remembered.length() == 0)
        return nullptr;
    std::string_view wanted(remembered.chars(), remembered.length());
    const int32_t from = line_number(view, start);
    std::optional<FoundLine> found = first_line_holding(view, from, forward, wanted);
    // Without a match, every line from start to the end was passed.
    int32_t to = found ? found->number : forward ? view.line_count : -1;
    row += to - from;
    if (!found)
        return nullptr;
    // Most often the line found becomes the current one, to be numbered next.
    view.order.last_numbered = found->number;
    return found->line;
}
