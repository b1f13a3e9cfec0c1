#include "commands/navigation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands/filter.h"
#include "commands/movement.h"
#include "commands/tags.h"
#include "core/text_columns.h"
#include "listing/directory_lister.h"
#include "listing/directory_watch.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shown_line.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

const char* const title_prefix = "----- Folva: ";

namespace {

// The texts given to putenv must outlive the call: each variable keeps the
// entry it set until the next one has replaced it in the environment.
struct EnvironmentEntry {
    const char* variable;
    String entry;
    String previous;
};

void follow_directory(EnvironmentEntry& env, const char* dir_name) {
    if (std::getenv(env.variable) == nullptr)
        return;
    env.entry = String(env.variable) + String("=") + String(dir_name);
    if (putenv(const_cast<char*>(env.entry.chars())) != 0)
        fatal_error("putenv(%s) failed.", dir_name);
    env.previous = env.entry;
}

char* copy_of(const char* text) {
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

void show_files_read(long files_read, void*) {
    char count[24];
    std::snprintf(count, sizeof count, "%ld", files_read);
    show_message("Reading directory ... %", count);
}

// Listings made so far: each read its directory, changing its access time.
uint64_t listings_read = 0;

// What may have read files so far: the listings and the outside programs.
uint64_t possible_reads() {
    return listings_read + programs_started();
}

// Reads the directory's listing, saying on the message row that it does,
// and how many files it has read while a long one is read. The watch starts
// before the listing is read, so that no change made while it is read can
// go unseen. The line of the file keep, when listed, is its current line.
DirView* read_directory(char* name, ListingOrder order, const char* keep = nullptr) {
    int watch = watch_directory(name);
    uint64_t changes = changes_seen(watch);
    take_changed_names(watch); // the listing shows them
    uint64_t any_changes = changes_so_far();
    show_message("Reading directory ... ");
    DirView* view = read_listing(name, order, ListingProgress{show_files_read, nullptr}, keep);
    show_message("Reading directory ... done");
    ++listings_read;
    if (view == nullptr) {
        unwatch_directory(watch);
        return nullptr;
    }
    view->watch = watch;
    view->changes_at_listing = changes;
    view->other_views_seen_at = any_changes;
    view->reads_at_listing = possible_reads();
    return view;
}

void discard_view(DirView* view) {
    unwatch_directory(view->watch);
    delete view;
}

// The view on top gives way to another of the same directory.
void replace_top_view(DirStack& views, DirView* fresh) {
    discard_view(pop(views));
    push(views, fresh);
}

// Says what went wrong with a directory on the message row: text (its '%'
// standing for the name) and the reason. A name too long for the row loses
// its start rather than the reason.
void report_directory(const ScreenLayout& screen, const char* text, const char* name,
                      const std::string& reason) {
    std::string message = std::string(text) + ": " + reason;
    int room = screen.columns - 1 - (text_width(message.c_str()) - 1);
    int length = static_cast<int>(std::strlen(name));
    if (text_width(name, length) <= room || room <= 3) {
        show_message(message.c_str(), name);
        return;
    }
    int from = 0;
    while (from < length && text_width(name + from, length - from) > room - 3)
        from += next_text_char(name + from, length - from).bytes;
    show_message(message.c_str(), (std::string("...") + (name + from)).c_str());
}

// Why a directory's listing could not be read.
std::string unreadable_reason(const char* name) {
    struct stat status;
    if (stat(name, &status) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return std::strerror(ENOTDIR);
    if (access(name, R_OK | X_OK) != 0)
        return std::strerror(errno);
    return "the listing command failed";
}

// A listing of the view's directory, its current line the file the view
// had current, and where that line goes on the screen: the row it has in
// the listing while that is on the first screen, else the middle row.
struct Placement {
    DirView* view;
    LineNode* top; // the line for the top listing row
    int row;       // the current line's row
};

Placement placed(const ScreenLayout& screen, DirView* view) {
    int row = 0;
    for (LineNode* line = view->head; line != view->current; line = line->next) {
        if (++row == screen.listing_rows) {
            row = (screen.rows - 1) / 2; // the middle row
            LineNode* top = view->current;
            for (int i = 0; i < row; ++i)
                top = top->prev;
            return {view, top, row};
        }
    }
    return {view, view->head, row};
}

Placement fresh_listing(const Editor& editor, const DirView& old_view) {
    // Listed by its name: the working directory must be the one of that
    // name, not one removed or renamed meanwhile, where no program can start.
    if (chdir(old_view.dir_name) != 0)
        return {nullptr, nullptr, 0};
    char* name = copy_of(old_view.dir_name);
    // Names are compared as the file system knows them.
    String saved_name = line_file_name(*old_view.current);
    DirView* view = read_directory(name, editor.order, saved_name.chars());
    if (view == nullptr) {
        delete[] name;
        return {nullptr, nullptr, 0};
    }
    carry_tags(old_view, *view);
    if (view->current == nullptr) {
        // The file is gone: the line at its old position, else the last.
        const OrderedLines& lines = lines_in_order(*view);
        std::size_t position =
            static_cast<std::size_t>(number_among_every(old_view, old_view.current));
        view->current = position < lines.size() ? lines[position] : view->tail;
    }
    // What the old listing hid, the new one hides: its current line the
    // nearest shown, when its own is hidden.
    filter_again(*view, old_view.filter.settings);
    return placed(editor.screen, view);
}

// Whether the view's lines still show its files, but maybe in another order:
// the watch saw no change, and access times are not shown or none may have
// moved since.
bool only_order_out_of_date(const Editor& editor, const DirView& view) {
    return view.watch >= 0 && changes_seen(view.watch) == view.changes_at_listing &&
           (order_key(editor.order) != ListingOrder::accessed ||
            view.reads_at_listing == possible_reads());
}

// The view in the order of the listings now, sorted again without reading
// its directory, when that can be done; its view null otherwise.
Placement sorted_listing(const Editor& editor, DirView& view) {
    uint64_t seen = changes_so_far();
    if (!only_order_out_of_date(editor, view))
        return {nullptr, nullptr, 0};
    // Every line is sorted, the hidden ones too, and what was hidden is hidden again.
    const FilterSettings hidden = view.filter.settings;
    show_all_lines(view);
    const bool sorted = sort_listing(view, editor.order);
    filter_again(view, hidden);
    if (!sorted)
        return {nullptr, nullptr, 0};
    // The lines of directories, those open in other views too, were looked at again.
    view.other_views_seen_at = seen;
    return placed(editor.screen, &view);
}

// A view not yet shown, read with the line of the file it was to have
// current found (the first line when it has none), is painted where a
// re-read or a sort would put that line.
void paint_with_current(const ScreenLayout& screen, DirView& view) {
    if (view.current == nullptr)
        view.current = view.head;
    Placement where = placed(screen, &view);
    ShownLine current = repaint_listing_rows(screen, view, where.top);
    place_cursor(view, where.row, current);
}

// Sets the view's screen state for a repaint by redisplay, which puts the
// cursor's column on the name as it paints the current line.
void place_unpainted(const ScreenLayout& screen, const Placement& placed) {
    DirView& view = *placed.view;
    view.first_on_screen = placed.top;
    view.last_on_screen = placed.top;
    for (int row = 1; row < screen.listing_rows && view.last_on_screen->next; ++row)
        view.last_on_screen = view.last_on_screen->next;
    view.cursor_row = static_cast<int16_t>(placed.row);
}

// Whether the listing may no longer show its directory as it is now.
bool listing_is_stale(const Editor& editor, const DirView& view) {
    return view.watch < 0 || view.listed_order != editor.order ||
           changes_seen(view.watch) != view.changes_at_listing;
}

std::string_view parent_of(std::string_view dir) {
    std::size_t slash = dir.rfind('/');
    return slash == 0 ? std::string_view("/") : dir.substr(0, slash);
}

// The name of the line that shows the other directory in the view: its own
// name in its parent, or ".." in a subdirectory; empty for none. The views'
// names are absolute, with no link in them.
std::string line_showing(const DirView& view, const DirView& other) {
    std::string_view here(view.dir_name), there(other.dir_name);
    if (here == there)
        return std::string();
    if (there != "/" && parent_of(there) == here)
        return std::string(there.substr(there.rfind('/') + 1));
    if (here != "/" && parent_of(here) == there)
        return "..";
    return std::string();
}

// The lines of a view that show directories open in other views on the
// stack and changed since the view last looked: made or removed in, such a
// directory has another time, and maybe another link count, in its line.
// Their own watches say so; the directory's own watch does not.
struct ChangedViews {
    uint64_t seen_at; // the latest change of any watch before they were looked at
    std::vector<std::string> lines;
};

ChangedViews changed_other_views(const DirStack& views, const DirView& view) {
    ChangedViews changed{changes_so_far(), {}};
    for (const DirView* other = views.top; other; other = other->below) {
        if (other->watch < 0 || changes_seen(other->watch) <= view.other_views_seen_at)
            continue;
        std::string name = line_showing(view, *other);
        if (!name.empty() &&
            std::find(changed.lines.begin(), changed.lines.end(), name) == changed.lines.end())
            changed.lines.push_back(name);
    }
    return changed;
}

// The top view read again when stale, else the lines of the other views'
// changed directories in it listed again, without painting; false when it
// could not be read (it stays, and the caller reports it).
bool refresh_top_unpainted(Editor& editor, const ChangedViews& changed) {
    DirView& view = top_view(editor);
    if (!listing_is_stale(editor, view)) {
        for (const std::string& name : changed.lines)
            relist_line_unpainted(view, name.c_str());
        view.other_views_seen_at = changed.seen_at;
        return true;
    }
    if (view.listed_order != editor.order) {
        Placement sorted = sorted_listing(editor, view);
        if (sorted.view != nullptr) {
            place_unpainted(editor.screen, sorted);
            return true;
        }
    }
    Placement fresh = fresh_listing(editor, view);
    if (fresh.view == nullptr)
        return false;
    replace_top_view(editor.views, fresh.view);
    place_unpainted(editor.screen, fresh);
    return true;
}

// A directory that cannot be opened: at start-up the end, later a message,
// with the working directory taken back to the view shown.
struct Refusal {
    const Editor& editor;
    bool fatal;
    int back_to; // the working directory before, or -1

    Outcome operator()(const char* text, const char* name, const std::string& reason) const {
        if (fatal)
            fatal_error("%s",
                        std::string(text).replace(std::string(text).find('%'), 1, name).c_str());
        if (back_to >= 0 && fchdir(back_to) != 0 && chdir(editor.views.top->dir_name) != 0) {
            // Nowhere to go back to: the commands find out for themselves.
        }
        report_directory(editor.screen, text, name, reason);
        return Outcome::cursor_away;
    }
};

} // namespace

Outcome open_directory(Editor& editor, const char* name, const char* current) {
    static EnvironmentEntry cwd{"CWD", String(), String()};
    static EnvironmentEntry pwd{"PWD", String(), String()};
    bool first = editor.views.depth == 0;
    int here = first ? -1 : open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Refusal refuse{editor, first, here};
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                close(fd);
        }
    } closer{here};

    if (chdir(name) != 0)
        return refuse("couldn't chdir() to `%'", name, std::strerror(errno));
    char* absolute = current_directory();
    if (absolute == nullptr)
        return refuse("current_directory() failed on `%'.", name, std::strerror(errno));
    // Every later use of the name would fail: the listing, the way back.
    if (std::strlen(absolute) >= PATH_MAX) {
        Outcome refused =
            refuse("couldn't read directory `%'", absolute, std::strerror(ENAMETOOLONG));
        delete[] absolute;
        return refused;
    }
    DirView* view = read_directory(absolute, editor.order, current);
    if (view == nullptr) {
        Outcome refused =
            refuse("couldn't read directory `%'", absolute, unreadable_reason(absolute));
        delete[] absolute;
        return refused;
    }
    follow_directory(cwd, absolute);
    follow_directory(pwd, absolute);
    push(editor.views, view);
    if (current != nullptr) {
        show_view_title(*view);
        paint_with_current(editor.screen, *view);
        return Outcome::view_pushed;
    }
    ShownLine top = paint_view(*view);
    show_view_title(*view);
    view->cursor_row = 0;
    cursor_to_current(*view, top);
    return Outcome::view_pushed;
}

Outcome back_up_command(Editor& editor) {
    static EnvironmentEntry cwd{"CWD", String(), String()};
    static EnvironmentEntry pwd{"PWD", String(), String()};
    DirStack& views = editor.views;
    if (views.depth <= 1)
        return Outcome::quit;
    // The nearest view below whose directory is still there to enter.
    DirView* below = views.top->below;
    DirView* target = below;
    std::string missing_reason;
    while (target && chdir(target->dir_name) != 0) {
        if (missing_reason.empty())
            missing_reason = std::strerror(errno);
        target = target->below;
    }
    if (target == nullptr) {
        // Nowhere to go back to: this view stays.
        report_directory(editor.screen, "couldn't chdir() to `%'", below->dir_name, missing_reason);
        return Outcome::cursor_away;
    }
    String missing(target != below ? below->dir_name : "");
    // Looked at before the views above go: their directories may have changed.
    ChangedViews changed = changed_other_views(views, *target);
    while (views.top != target)
        discard_view(pop(views));
    follow_directory(cwd, target->dir_name);
    follow_directory(pwd, target->dir_name);
    // Gone from the stack if a fresh listing replaces it.
    String shown_name(target->dir_name);
    bool read = refresh_top_unpainted(editor, changed);
    show_view_title(*views.top);
    redisplay(*views.top);
    if (missing.length() > 0) {
        report_directory(editor.screen, "couldn't chdir() to `%'", missing.chars(), missing_reason);
        return Outcome::cursor_away;
    }
    if (!read) {
        report_directory(editor.screen, "couldn't read directory `%'", shown_name.chars(),
                         unreadable_reason(shown_name.chars()));
        return Outcome::cursor_away;
    }
    return Outcome::view_popped;
}

Outcome back_up_or_ring(Editor& editor) {
    if (editor.views.depth <= 1) {
        ring_bell();
        return Outcome::done;
    }
    return back_up_command(editor);
}

DirView* reread_directory(Editor& editor) {
    DirView& old_view = top_view(editor);
    Placement placed = fresh_listing(editor, old_view);
    if (placed.view == nullptr) {
        report_directory(editor.screen, "couldn't read directory `%'", old_view.dir_name,
                         unreadable_reason(old_view.dir_name));
        return nullptr;
    }
    replace_top_view(editor.views, placed.view);
    show_view_title(*placed.view);
    ShownLine current = repaint_listing_rows(editor.screen, *placed.view, placed.top);
    place_cursor(*placed.view, placed.row, current);
    return placed.view;
}

DirView* reorder_directory(Editor& editor) {
    DirView& view = top_view(editor);
    Placement sorted = sorted_listing(editor, view);
    if (sorted.view == nullptr)
        return reread_directory(editor);
    ShownLine current = repaint_listing_rows(editor.screen, view, sorted.top);
    place_cursor(view, sorted.row, current);
    return &view;
}

Outcome reread_command(Editor& editor) {
    return reread_directory(editor) ? Outcome::view_replaced : Outcome::cursor_away;
}

Outcome redisplay_fresh(Editor& editor) {
    String name(top_view(editor).dir_name);
    bool read = refresh_top_unpainted(editor, changed_other_views(editor.views, top_view(editor)));
    show_view_title(top_view(editor));
    redisplay(top_view(editor));
    if (!read) {
        report_directory(editor.screen, "couldn't read directory `%'", name.chars(),
                         unreadable_reason(name.chars()));
        return Outcome::cursor_away;
    }
    return Outcome::done;
}

void take_own_changes(DirView& view) {
    // A change seen before the last key was read came from elsewhere: it
    // stays a reason to read the directory again.
    if (view.watch >= 0 && changes_at_mark(view.watch) <= view.changes_at_listing)
        view.changes_at_listing = changes_seen(view.watch);
}

LineNode* relist_line_unpainted(DirView& view, const char* name) {
    // A hidden line too: it is to show its file as it is when it comes back.
    LineNode* line = nullptr;
    for (LineNode* each : every_line(view)) {
        if (line_is_named(*each, name)) {
            line = each;
            break;
        }
    }
    if (line == nullptr)
        return nullptr;
    FileIdentity listed;
    char* text = list_one_file(name, view, &listed);
    if (text == nullptr)
        return nullptr;
    line = set_line_text(view, line, String::adopt(text), listed);
    if (line == view.current)
        view.cursor_col = static_cast<int16_t>(name_screen_column(view));
    return line;
}
