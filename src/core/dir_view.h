// Listing lines, one open directory with its display state, and the stack
// of open directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cell_pool.h"
#include "core/line_arena.h"
#include "core/options.h"
#include "core/string.h"
#include "core/system_memory.h"

// A listing line. A text line holds its text: as the listing program
// printed it, or one file listed again. A packed line holds what folva's
// own lister found out about one file, packed into the bytes that follow
// the record (in the view's arena), and is laid out as text when asked for.
// A vacant room in the arena is where a packed line was.
enum class LineKind : uint8_t { text, packed, vacant };

// The position of a file listed apart from its directory.
constexpr uint32_t no_position = UINT32_MAX;

struct LineNode {
    LineNode* next = nullptr;
    LineNode* prev = nullptr;
    // Where the directory gave the file: ties in an order keep it.
    uint32_t position = no_position;
    LineKind kind = LineKind::text;
    // A packed line's room in the arena, in units: a chunk's rooms are found
    // one after the other by it. 0 for a room that is a chunk of its own.
    uint8_t room_units = 0;
    bool tagged : 1 = false; // picked by the user for a command on the tagged set
    // Left out of the view's list by what it hides (and so in no command's
    // reach), kept among every line to come back in its place.
    bool hidden : 1 = false;
    uint8_t packed[1]; // a packed line's bytes begin here and run on past the record
};

// Begins to fetch a line's record from memory, with the bytes after it
// where a name of some twenty bytes ends, for a pass over many lines: they
// lie in their arena in the order they were listed in, not in list order,
// so each is a trip to memory best begun some lines ahead.
inline void prefetch_line(const LineNode* line) {
    const char* start = reinterpret_cast<const char*>(line);
    __builtin_prefetch(start);
    __builtin_prefetch(start + offsetof(LineNode, packed) + 24);
}
// How many lines ahead of the one looked at to begin fetching.
constexpr int32_t prefetch_distance = 16;

// The bytes a packed line needs beyond the record's own.
inline std::size_t packed_line_size(std::size_t packed_bytes) {
    return offsetof(LineNode, packed) + packed_bytes;
}

// A packed line with room for packed_bytes, in a room of the arena (one
// given back when there is one of its size); its bytes are the caller's to fill.
LineNode* new_packed_line(LineArena& arena, std::size_t packed_bytes);

// Visits each packed line of one of an arena's chunks, in the order they
// lie there: far fewer trips to memory than following the lines' links.
template <class Visit>
void for_each_packed_line(const LineArena::Chunk& chunk, const Visit& visit) {
    for (char* at = chunk.start; at < chunk.start + chunk.used;) {
        auto* line = reinterpret_cast<LineNode*>(at);
        at += line->room_units != 0 ? line->room_units * room_unit : chunk.used;
        if (line->kind == LineKind::packed)
            visit(line);
    }
}

// Which file a line lists, as its listing found it: a file put in its
// place since is another. Not known when the file could not be looked at.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

struct TextLine : LineNode {
    String text; // without its newline
    FileIdentity identity;

    static void* operator new(std::size_t size);
    static void operator delete(void* cell, std::size_t size);
};

extern CellPool text_line_pool;

// The widths of a long listing's columns, the widest over its files, so that
// a file listed again alone lines up with the others. Unknown (all zero) when
// the listing came from the listing command, whose widths are its own.
struct ListingColumns {
    int16_t links = 0;
    int16_t owner = 0;
    int16_t group = 0;
    int16_t size = 0; // for a device file: major, ", ", minor
    int16_t major = 0;
    int16_t minor = 0;
    bool markers = false; // some file's mode has an ACL or security-context mark
    bool known = false;
};

// Lines in list order, beside their links: a line's number is had without
// walking the list to it, and a scan of every line can be shared out over
// threads by numbers. It costs 8 bytes a line, given back to the system
// with the view.
using OrderedLines = std::vector<LineNode*, MappedAllocator<LineNode*>>;

struct ListOrder {
    OrderedLines lines;
    // Not known after the lines were linked anew other than by the functions
    // below (forget_line_order); then read from the list when next needed.
    bool known = true;
    // Where the line numbered last is: the next one asked for is most often
    // near it (the current line, moved a few lines), or at an end.
    int32_t last_numbered = 0;
};

// Whether a line is one a view shows.
using LineTest = std::function<bool(const LineNode&)>;

// What a view hides, as the user asked: kept to hide the same lines again
// once the listing is read again or sorted.
struct FilterSettings {
    bool dotfiles_hidden = false;
    std::string names_holding; // only names holding it are shown; empty for all

    bool any() const { return dotfiles_hidden || !names_holding.empty(); }
};

struct HiddenLines {
    FilterSettings settings;
    // Tells of a line to come (a new file) whether it is shown.
    LineTest shows;
    // While lines are hidden, every line, shown or hidden, in list order:
    // the list and the lines in order hold the shown ones alone.
    bool hiding = false;
    OrderedLines every;
    int32_t last_numbered = 0;
};

struct DirView {
    // The lines shown, linked in list order: the hidden ones are apart.
    LineNode* head = nullptr;
    LineNode* tail = nullptr;
    char* dir_name; // absolute name, from new[]; owned
    int32_t line_count = 0;
    int16_t cursor_col = 0; // the current line's name column, less any shift
    int16_t cursor_row = 0; // 0 is the top listing row
    LineNode* first_on_screen = nullptr;
    LineNode* last_on_screen = nullptr;
    LineNode* current = nullptr;
    DirView* above = nullptr;
    DirView* below = nullptr;
    ListingColumns columns;
    // What the listing was read under, to tell when it no longer shows the
    // directory: the sort order, and a watch on the directory (-1 for none)
    // with the number of its latest change before the listing was read.
    ListingOrder listed_order = ListingOrder::name;
    int watch = -1;
    uint64_t changes_at_listing = 0;
    // The number of the latest change of any watch when the lines that show
    // directories open in other views were last in step with them.
    uint64_t other_views_seen_at = 0;
    // The count of what may have read its files (listings, outside
    // programs) when it was read: reading changes access times, which no
    // watch reports.
    uint64_t reads_at_listing = 0;
    LineArena arena;        // where the packed lines are
    int32_t text_lines = 0; // how many lines are text lines
    // How many lines are tagged: the title and `=` tell it at once, and a
    // command on the tagged set knows without a walk that there is none.
    int32_t tagged = 0;
    // Its text lines, in no order: freed with it without a walk over every line.
    std::vector<LineNode*> texts;
    // Kept in step by the functions below that link and unlink lines; a
    // cache, so that a view looked at alone can still be numbered.
    mutable ListOrder order;
    HiddenLines filter;

    explicit DirView(char* name) : dir_name(name) {}
    DirView(const DirView&) = delete;
    DirView& operator=(const DirView&) = delete;
    ~DirView();
};

struct DirStack {
    DirView* top = nullptr;
    int32_t depth = 0;
};

// A text line; the view it goes into counts it when it is linked.
LineNode* new_text_line(String text, FileIdentity identity = {});
bool is_text_line(const LineNode& line);
// A text line's text (a packed line's is laid out by the lister that packed it).
const String& text_of(const LineNode& line);
// A text line's file (a packed line's is packed with it).
const FileIdentity& identity_of(const LineNode& line);

void append_line(DirView& view, LineNode* node);
// Lines linked both ways, made apart from a view and joined to it whole.
struct LineRun {
    LineNode* head = nullptr;
    LineNode* tail = nullptr;
    int32_t count = 0;
    int32_t text_lines = 0;
    // The run's lines in order, noted as they were linked: all of them, or
    // none when whatever linked them did not note them.
    OrderedLines in_order;
};
// Links a list linked by `next` alone back too.
LineRun link_run(LineNode* list);
// Makes the runs, one after the other, the lines of a view that has none;
// their lines in order are taken over (and left empty).
void join_runs(DirView& view, LineRun* runs, std::size_t count);
// Links a line holding text (from new[], taken over) after the current line;
// hidden, after it among every line, when the view's filter hides it.
LineNode* insert_line(DirView& view, char* text, FileIdentity identity = {});
// The same after the line `after`, shown or hidden, or first when it is null;
// the marks stay.
LineNode* insert_line_after(DirView& view, LineNode* after, char* text, FileIdentity identity = {});
void remove_current_line(DirView& view);
// Takes any line but the view's only one out; a hidden one goes from
// among every line. Taking the only line shown of a filtered view shows
// every line first, and forgets the filter; a mark on it (current, top or
// last shown) goes to the line after it, or before it at the end. The
// screen's rows are the caller's to put right.
void remove_line(DirView& view, LineNode* line);
// Whether the view's filter no longer shows the current line (its file took
// another name), which is not the only line shown.
bool filter_hides_current_line(const DirView& view);
// Then hides it, in its place among every line: the current mark, and a
// mark of the top or last shown line on it, go to the line after it, or
// before it at the end. The screen's rows are the caller's to put right.
void hide_current_line(DirView& view);
// Gives the line a new text, listing the file identity: a packed line
// becomes a text line in its place (its room in the arena free again), and
// the view's marks on it (current, top and last shown) move with it.
LineNode* set_line_text(DirView& view, LineNode* line, String text, FileIdentity identity = {});

// Tags the line, or takes its tag off, keeping the view's count. A line made
// to take the place of a tagged one is tagged this way before the old one is
// discarded.
void set_tagged(DirView& view, LineNode& line, bool tagged);

// The view's lines in list order.
const OrderedLines& lines_in_order(const DirView& view);
// A line's number in its view's list, from 0.
int32_t line_number(const DirView& view, const LineNode* line);
// Every line of the view, shown or hidden, in list order.
const OrderedLines& every_line(const DirView& view);
// A line's number among every line, from 0.
int32_t number_among_every(const DirView& view, const LineNode* line);
bool is_filtered(const DirView& view);

// Runs work over [0, count) in pieces, maybe at the same time on several
// threads; none given: on this one.
using ShareOut =
    std::function<void(int32_t count, const std::function<void(int32_t begin, int32_t end)>& work)>;

// Shows only the lines, of every line, that `shows` passes (called on
// several threads at once when share does so), and takes it as the test for
// lines to come, with the settings it stands for. Lines hidden keep their
// place and tags. The current line, if hidden, becomes the nearest shown;
// the marks on the screen, if hidden, become the current line: the screen
// is the caller's to paint again. When it passes none, nothing changes and
// false is returned.
bool show_only(DirView& view, const FilterSettings& settings, LineTest shows,
               const ShareOut& share = {});
// Every line shown again in its place; the settings forgotten. The last
// line on the screen is the caller's to set again.
void show_every_line(DirView& view, const ShareOut& share = {});

// For whatever links a view's lines anew other than by the functions above
// (an order sorted in place): the order noted no longer holds.
void forget_line_order(DirView& view);

// For ordering a view's lines anew. A line that goes for good while its
// neighbours' links are to be set again: a text line is freed, a packed
// line's room is free again.
void discard_line(DirView& view, LineNode* line);
// Takes every line out of the view, hidden ones too (its marks stay, to be set again), to be
// joined to it again by join_runs; until then they are the caller's.
void unlink_lines(DirView& view);

void push(DirStack& stack, DirView* view);
DirView* pop(DirStack& stack);
