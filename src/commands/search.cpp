#include "commands/search.h"

#include <cstdio>

#include "commands/listing_update.h"
#include "commands/movement.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/prompt.h"
#include "screen/terminal.h"

namespace {

void search(DirView& view, bool forward) {
    const char* answer =
        prompt_for(forward ? "Search forward for: " : "Search backward for: ", false);
    if (answer == nullptr) {
        finish_command(view);
        return;
    }
    LineNode* start = forward ? view.current->next : view.current->prev;
    int row = view.cursor_row + (forward ? 1 : -1);
    LineNode* found = start ? find_line(start, answer, row, forward) : nullptr;
    if (found == nullptr) {
        show_message("no match");
        finish_command(view);
        return;
    }
    if (row >= 0 && row < rows - 2) {
        move_within_screen(view, found, row);
    } else {
        // The rows are painted anew: the found line at once as the current one.
        repaint_listing_rows(view, found, found, true);
        view.current = found;
        place_cursor_on_shown(view, 0);
    }
    std::fflush(stdout);
}

} // namespace

void search_forward(DirView& view) {
    search(view, true);
}

void search_backward(DirView& view) {
    search(view, false);
}
