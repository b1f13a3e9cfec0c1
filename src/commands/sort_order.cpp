#include "commands/sort_order.h"

#include <cstdio>
#include <string>

#include "commands/navigation.h"
#include "listing/read_listing.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/paint.h"
#include "screen/terminal.h"
#include "screen/window_size.h"

namespace {

struct SortChoice {
    char letter;
    ListingOrder order;
    const char* message;
};

constexpr SortChoice choices[] = {
    {'a', ListingOrder::name, "Sorting `alphabetically' now."},
    {'t', ListingOrder::modified, "Sorting by `modification time' now."},
    {'u', ListingOrder::accessed, "Sorting by `access time' now."},
    {'c', ListingOrder::changed, "Sorting by `inode-change time' now."},
    {'s', ListingOrder::size, "Sorting by `size' now."},
    {'x', ListingOrder::extension, "Sorting by `extension' now."},
};

// What each key sorts by, as the position tells it.
constexpr const char* key_names[] = {
    "by name", "by modification time", "by access time", "by inode-change time",
    "by size", "by extension",
};

} // namespace

std::string order_description(ListingOrder order) {
    if (order == ListingOrder::name)
        return std::string();
    std::string text = key_names[static_cast<int>(order_key(order))];
    return is_reversed(order) ? text + ", reversed" : text;
}

Outcome set_sort_order(Editor& editor) {
    // Ctrl-C leaves the order as it is, as any other key does.
    const char* question = "Set sort order to? [a, c, t, u, s, x, r]: ";
    int key = ask_for_key(question, nullptr, Covers::message_row);
    const char* message = "Sort order not changed.";
    for (const SortChoice& choice : choices) {
        if (key == choice.letter) {
            editor.order = choice.order;
            message = choice.message;
        }
    }
    if (key == 'r') {
        editor.order = reversed(editor.order);
        message = is_reversed(editor.order) ? "Sorting in reverse now." : "Sorting forward now.";
    }
    // The view on the screen takes the new order at once; a listing that
    // cannot be read again stays, and says why.
    if (top_view(editor).listed_order != editor.order && !reorder_directory(editor))
        return Outcome::cursor_away;
    show_message(message);
    return Outcome::cursor_away;
}
