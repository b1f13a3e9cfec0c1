#include "commands/search.h"

#include <cstdio>

#include "commands/listing_update.h"
#include "commands/movement.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/prompt.h"
#include "screen/terminal.h"

namespace {

Outcome search(Editor& editor, bool forward) {
    DirView& view = top_view(editor);
    const char* answer =
        prompt_for(forward ? "Search forward for: " : "Search backward for: ", view, false);
    if (answer == nullptr)
        return Outcome::cursor_away;
    LineNode* start = forward ? view.current->next : view.current->prev;
    int row = view.cursor_row + (forward ? 1 : -1);
    LineNode* found = start ? find_line(editor, start, answer, row, forward) : nullptr;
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
