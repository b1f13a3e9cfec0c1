#include "commands/follow_disk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/navigation.h"
#include "commands/tags.h"
#include "listing/directory_lister.h"
#include "listing/directory_watch.h"
#include "listing/line_fields.h"
#include "listing/packed_line.h"
#include "listing/read_listing.h"
#include "listing/shown_line.h"
#include "screen/paint.h"
#include "screen/scroll.h"
#include "screen/terminal.h"

namespace {

constexpr std::size_t most_listed_alone = 64;

// What one listing row shows.
struct Row {
    bool blank = true;
    bool current = false;
    ShownLine shown;
};

bool same_row(const Row& a, const Row& b) {
    if (a.blank || b.blank)
        return a.blank == b.blank;
    return a.current == b.current && a.shown.tagged == b.shown.tagged &&
           a.shown.text.length() == b.shown.text.length() &&
           std::memcmp(a.shown.text.chars(), b.shown.text.chars(), a.shown.text.length()) == 0;
}

std::vector<Row> rows_of(const DirView& view, int listing_rows) {
    std::vector<Row> rows(static_cast<std::size_t>(listing_rows));
    const LineNode* line = view.first_on_screen;
    for (Row& row : rows) {
        if (line == nullptr)
            break;
        row = {false, line == view.current, shown_line(view, *line)};
        if (line == view.last_on_screen)
            break;
        line = line->next;
    }
    return rows;
}

void paint_row(const Row& row) {
    if (!row.blank)
        paint_listing_row(row.shown, row.current);
}

void update_one(const Row& was, const Row& now, int row) {
    if (now.blank || was.blank) {
        move_cursor(0, row);
        clear_to_eol();
        paint_row(now);
        return;
    }
    update_listing_row(was.shown, was.current, now.shown, now.current, row);
}

// Brings the rows on the screen to the rows wanted: a row gone or come is
// closed up or opened by the terminal's own means, where it has them, so
// that the rows below are not sent again; any other row that differs is
// updated by what differs.
void bring_rows(std::vector<Row> screen, const std::vector<Row>& wanted) {
    const int rows = static_cast<int>(screen.size());
    for (int at = 0; at < rows; ++at) {
        const auto i = static_cast<std::size_t>(at);
        if (same_row(screen[i], wanted[i]))
            continue;
        const bool gone = at + 1 < rows && !screen[i].blank && same_row(screen[i + 1], wanted[i]);
        const bool come = at + 1 < rows && !screen[i].blank && !wanted[i].blank &&
                          same_row(screen[i], wanted[i + 1]);
        if (gone && delete_listing_rows(at, 1)) {
            screen.erase(screen.begin() + at);
            screen.emplace_back();
            --at;
            continue;
        }
        if (come && insert_listing_rows(at, 1, [&] { paint_row(wanted[i]); })) {
            screen.insert(screen.begin() + at, wanted[i]);
            screen.pop_back();
            continue;
        }
        update_one(screen[i], wanted[i], at);
        screen[i] = wanted[i];
    }
}

// The current line at `row` of the screen, or as near the top as the lines
// above it allow; lower when the lines below leave rows blank.
void place_current(DirView& view, int listing_rows, int row) {
    LineNode* top = view.current;
    int above = 0;
    for (; above < row && top->prev != nullptr; ++above)
        top = top->prev;
    view.first_on_screen = top;
    view.cursor_row = static_cast<int16_t>(above);
    LineNode* last = top;
    int shown = 1;
    for (; shown < listing_rows && last->next != nullptr; ++shown)
        last = last->next;
    // Lines above rather than blank rows below: a listing that fits stays whole.
    for (; shown < listing_rows && top->prev != nullptr; ++shown) {
        top = top->prev;
        ++view.cursor_row;
    }
    view.first_on_screen = top;
    view.last_on_screen = last;
}

std::string name_of(const LineNode& line) {
    if (is_text_line(line))
        return line_file_name(line).chars();
    return std::string(packed_names(line).name);
}

// The lines of the names in the view, hidden ones too, found in one pass
// over it; a name it has no line for is left out.
std::unordered_map<std::string, LineNode*> lines_named(const DirView& view,
                                                       const std::vector<std::string>& names) {
    std::unordered_map<std::string, LineNode*> wanted;
    for (const std::string& name : names)
        wanted.emplace(name, nullptr);
    std::size_t left = wanted.size();
    for (LineNode* line : every_line(view)) {
        if (left == 0)
            break;
        auto found = wanted.find(name_of(*line));
        if (found != wanted.end() && found->second == nullptr) {
            found->second = line;
            --left;
        }
    }
    std::erase_if(wanted, [](const auto& entry) { return entry.second == nullptr; });
    return wanted;
}

// The line a new file's line goes after in the view's order (null: first),
// found by halves over every line, hidden ones too, in list order, each
// looked at by its file.
LineNode* line_before_place(const DirView& view, const char* name) {
    const OrderedLines& lines = every_line(view);
    const ListingOrder order = view.listed_order;
    const FileOrderKey key = file_order_key(name, order);
    std::size_t low = 0, high = lines.size();
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        std::string other = name_of(*lines[middle]);
        if (goes_before(order, key, file_order_key(other.c_str(), order)))
            high = middle;
        else
            low = middle + 1;
    }
    return low == 0 ? nullptr : lines[low - 1];
}

// The file's line in step with the file: listed again, added or dropped.
// True when a tagged line went.
bool follow_file(DirView& view, const std::string& name, LineNode* line) {
    FileIdentity listed;
    char* text = list_one_file(name.c_str(), view, &listed);
    if (text != nullptr) {
        if (line != nullptr)
            set_line_text(view, line, String::adopt(text), listed);
        else
            insert_line_after(view, line_before_place(view, name.c_str()), text, listed);
        return false;
    }
    // A file that cannot be listed but may be there keeps its line.
    struct stat status;
    bool gone = lstat(name.c_str(), &status) != 0 && errno == ENOENT;
    if (line == nullptr || !gone || every_line(view).size() <= 1)
        return false;
    bool tagged = line->tagged;
    remove_line(view, line);
    return tagged;
}

// Whether the working directory is still the view's directory, under its
// name: one removed or moved away, or made unreadable, is read again (which
// fails, saying why, and keeps the listing).
bool directory_still_there(const DirView& view) {
    struct stat named, working;
    return stat(view.dir_name, &named) == 0 && stat(".", &working) == 0 &&
           named.st_dev == working.st_dev && named.st_ino == working.st_ino;
}

} // namespace

int follow_descriptor() {
    return watch_events_descriptor();
}

bool follow_pending(const Editor& editor) {
    const DirView& view = *editor.views.top;
    return view.watch >= 0 && changes_taken(view.watch) != view.changes_at_listing;
}

void follow_disk(Editor& editor) {
    DirView& view = top_view(editor);
    // Taken whatever watch they are of, so that the descriptor is quiet.
    changes_so_far();
    if (view.watch < 0)
        return;
    const uint64_t seen = changes_seen(view.watch);
    ChangedNames changed = take_changed_names(view.watch);
    if (seen == view.changes_at_listing)
        return; // folva's own changes, shown already
    // The listing command lists one file a process: beyond a few, reading
    // the whole directory once costs less.
    const bool too_many = !own_lister_in_use() && changed.names.size() > most_listed_alone;
    if (changed.whole || too_many || !directory_still_there(view)) {
        // A listing that cannot be read stays, said once: the next change
        // tries again.
        if (reread_directory(editor) == nullptr) {
            view.changes_at_listing = seen;
            restore_cursor(view);
        }
        std::fflush(stdout);
        return;
    }
    const ScreenLayout& screen = editor.screen;
    const std::vector<Row> before = rows_of(view, screen.listing_rows);
    const int row = view.cursor_row;
    std::unordered_map<std::string, LineNode*> lines = lines_named(view, changed.names);
    const bool was_filtered = is_filtered(view);
    bool tags_changed = false;
    for (const std::string& name : changed.names) {
        auto found = lines.find(name);
        tags_changed |= follow_file(view, name, found != lines.end() ? found->second : nullptr);
    }
    view.changes_at_listing = seen;
    place_current(view, screen.listing_rows, row);
    const std::vector<Row> after = rows_of(view, screen.listing_rows);
    bring_rows(before, after);
    // The last line shown gone shows every line: the title no longer says
    // what was hidden.
    if (tags_changed || was_filtered != is_filtered(view))
        show_view_title(view);
    view.cursor_col = static_cast<int16_t>(
        shown_name_column(after[static_cast<std::size_t>(view.cursor_row)].shown));
    restore_cursor(view);
    std::fflush(stdout);
}
