#include "commands/sort_order.h"

#include <cstdio>

#include "commands/navigation.h"
#include "listing/read_listing.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

struct SortChoice {
    char letter;
    int order;
    const char* message;
};

constexpr SortChoice choices[] = {
    {'a', 0, "Sorting `alphabetically' now."},
    {'t', 1, "Sorting by `modification time' now."},
    {'u', 2, "Sorting by `access time' now."},
    {'c', 3, "Sorting by `inode-change time' now."},
};

} // namespace

void set_sort_order(DirView& view) {
    // Ctrl-C leaves the order as it is, as any other key does.
    const char* question = "Set sort order to? [a, c, t, u]: ";
    RepaintOnWindowChange again([=] { show_message(question); }, Covers::message_row);
    int key;
    do
        show_message(question);
    while ((key = read_whole_key()) == KEY_NONE);
    const char* message = "Sort order not changed.";
    for (const SortChoice& choice : choices) {
        if (key == choice.letter) {
            sort_order = choice.order;
            message = choice.message;
        }
    }
    // The view on the screen takes the new order at once; a listing that
    // cannot be read again stays, and says why.
    if (view.listed_order != sort_order && !reread_directory(view))
        return;
    show_message(message);
    finish_command(*dir_stack->top);
}
