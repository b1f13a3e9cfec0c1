#include "core/dir_view.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "core/failure.h"

// A record's links come first, so a free cell threads its list through `next`.
CellPool text_line_pool{sizeof(TextLine), offsetof(LineNode, next)};

void* TextLine::operator new(std::size_t size) {
    if (void* cell = pool_allocate(text_line_pool, size))
        return cell;
    throw std::bad_alloc();
}

void TextLine::operator delete(void* cell, std::size_t size) {
    pool_release(text_line_pool, cell, size);
}

namespace {

void give_back_room(DirView& view, LineNode* line) {
    line->kind = LineKind::vacant;
    std::size_t bytes =
        line->room_units != 0 ? line->room_units * room_unit : largest_shared_room + 1;
    arena_give_back(view.arena, line, bytes);
}

void forget_text_line(DirView& view, LineNode* line) {
    auto at = std::find(view.texts.rbegin(), view.texts.rend(), line);
    if (at != view.texts.rend()) {
        *at = view.texts.back();
        view.texts.pop_back();
    }
    --view.text_lines;
}

void free_line(DirView& view, LineNode* line) {
    if (line->tagged)
        --view.tagged;
    if (is_text_line(*line)) {
        forget_text_line(view, line);
        delete static_cast<TextLine*>(line);
    } else {
        give_back_room(view, line);
    }
}

void count_in(DirView& view, LineNode* node) {
    if (!node->hidden)
        ++view.line_count;
    if (is_text_line(*node)) {
        ++view.text_lines;
        view.texts.push_back(node);
    }
}

// The lines in order, read from the list: only after they were linked anew.
void note_order(const DirView& view) {
    OrderedLines& lines = view.order.lines;
    lines.clear();
    lines.reserve(static_cast<std::size_t>(view.line_count));
    for (LineNode* line = view.head; line != nullptr; line = line->next)
        lines.push_back(line);
    view.order.known = true;
    view.order.last_numbered = 0;
}

} // namespace

DirView::~DirView() {
    // Only text lines have storage of their own.
    for (LineNode* line : texts)
        delete static_cast<TextLine*>(line);
    delete[] dir_name;
}

LineNode* new_packed_line(LineArena& arena, std::size_t packed_bytes) {
    std::size_t bytes = std::max(sizeof(LineNode), packed_line_size(packed_bytes));
    auto* line = new (arena_allocate(arena, bytes)) LineNode;
    line->kind = LineKind::packed;
    std::size_t taken = room_size(bytes);
    line->room_units = taken <= largest_shared_room ? static_cast<uint8_t>(taken / room_unit) : 0;
    return line;
}

LineNode* new_text_line(String text, FileIdentity identity) {
    auto* line = new TextLine;
    line->text = text;
    line->identity = identity;
    return line;
}

bool is_text_line(const LineNode& line) {
    return line.kind == LineKind::text;
}

const String& text_of(const LineNode& line) {
    if (!is_text_line(line))
        fail("a packed line has no text of its own");
    return static_cast<const TextLine&>(line).text;
}

const FileIdentity& identity_of(const LineNode& line) {
    if (!is_text_line(line))
        fail("a packed line has its file packed with it");
    return static_cast<const TextLine&>(line).identity;
}

void append_line(DirView& view, LineNode* node) {
    if (view.filter.hiding) {
        view.filter.every.push_back(node);
        node->hidden = !view.filter.shows(*node);
        if (node->hidden) {
            count_in(view, node);
            return;
        }
    }
    if (view.order.known)
        view.order.lines.push_back(node);
    if (view.line_count == 0) {
        view.head = view.tail = node;
        count_in(view, node);
        return;
    }
    view.tail->next = node;
    node->prev = view.tail;
    view.tail = node;
    count_in(view, node);
}

namespace {

// A new line in a view that hides lines takes its place among every line,
// at; true when the filter hides it (then it is counted in, not linked).
bool joins_hidden(DirView& view, LineNode* node, int32_t at) {
    HiddenLines& filter = view.filter;
    filter.every.insert(filter.every.begin() + at, node);
    filter.last_numbered = at;
    node->hidden = !filter.shows(*node);
    if (node->hidden)
        count_in(view, node);
    return node->hidden;
}

} // namespace

namespace {

// Links a line the view shows after the shown line `after`, or first when
// it is null.
void link_shown(DirView& view, LineNode* node, LineNode* after) {
    if (after == nullptr) {
        if (view.order.known) {
            view.order.lines.insert(view.order.lines.begin(), node);
            view.order.last_numbered = 0;
        }
        node->next = view.head;
        (view.head != nullptr ? view.head->prev : view.tail) = node;
        view.head = node;
    } else {
        if (view.order.known) {
            int32_t at = line_number(view, after) + 1;
            view.order.lines.insert(view.order.lines.begin() + at, node);
            view.order.last_numbered = at;
        }
        node->next = after->next;
        node->prev = after;
        (after->next != nullptr ? after->next->prev : view.tail) = node;
        after->next = node;
    }
    count_in(view, node);
}

// The nearest line shown at or before `at` among every line; null when
// there is none.
LineNode* shown_at_or_before(const DirView& view, int32_t at) {
    for (; at >= 0; --at) {
        LineNode* line = view.filter.every[static_cast<std::size_t>(at)];
        if (!line->hidden)
            return line;
    }
    return nullptr;
}

} // namespace

LineNode* insert_line(DirView& view, char* text, FileIdentity identity) {
    LineNode* node = new_text_line(String::adopt(text), identity);
    LineNode* current = view.current;
    if (view.filter.hiding && joins_hidden(view, node, number_among_every(view, current) + 1))
        return node;
    link_shown(view, node, current);
    return node;
}

LineNode* insert_line_after(DirView& view, LineNode* after, char* text, FileIdentity identity) {
    LineNode* node = new_text_line(String::adopt(text), identity);
    if (view.filter.hiding) {
        // After a hidden line: among the lines shown, after the nearest
        // shown one before it, so that the order holds once all are shown.
        int32_t at = after != nullptr ? number_among_every(view, after) + 1 : 0;
        if (joins_hidden(view, node, at))
            return node;
        after = shown_at_or_before(view, at - 1);
    }
    link_shown(view, node, after);
    return node;
}

namespace {

// A line about to go leaves the lines kept in list order.
void leave_order(DirView& view, const LineNode* gone) {
    if (view.filter.hiding) {
        HiddenLines& filter = view.filter;
        int32_t at = number_among_every(view, gone);
        filter.every.erase(filter.every.begin() + at);
        filter.last_numbered = std::max(0, at - 1);
    }
    if (!view.order.known || gone->hidden)
        return;
    int32_t at = line_number(view, gone);
    view.order.lines.erase(view.order.lines.begin() + at);
    // The line after it takes its number; the one before, at the end.
    view.order.last_numbered = gone == view.tail ? at - 1 : at;
}

} // namespace

void remove_current_line(DirView& view) {
    LineNode* gone = view.current;
    if (view.filter.hiding && view.line_count == 1)
        show_every_line(view);
    leave_order(view, gone);
    if (gone == view.head) {
        view.current = view.first_on_screen = view.head = gone->next;
        gone->next->prev = nullptr;
    } else if (gone == view.first_on_screen) {
        view.current = view.first_on_screen = gone->next;
        gone->next->prev = gone->prev;
        gone->prev->next = gone->next;
    } else if (gone == view.tail) {
        view.current = view.last_on_screen = view.tail = gone->prev;
        gone->prev->next = nullptr;
    } else {
        view.current = gone->next;
        gone->next->prev = gone->prev;
        gone->prev->next = gone->next;
    }
    --view.line_count;
    free_line(view, gone);
}

bool filter_hides_current_line(const DirView& view) {
    const LineNode* line = view.current;
    return view.filter.hiding && !line->hidden && view.line_count > 1 && !view.filter.shows(*line);
}

void hide_current_line(DirView& view) {
    LineNode* line = view.current;
    if (view.order.known) {
        int32_t at = line_number(view, line);
        view.order.lines.erase(view.order.lines.begin() + at);
        view.order.last_numbered = line == view.tail ? at - 1 : at;
    }
    LineNode* before = line->prev;
    LineNode* after = line->next;
    (before != nullptr ? before->next : view.head) = after;
    (after != nullptr ? after->prev : view.tail) = before;
    for (LineNode** mark : {&view.current, &view.first_on_screen, &view.last_on_screen}) {
        if (*mark == line)
            *mark = after != nullptr ? after : before;
    }
    line->prev = line->next = nullptr;
    line->hidden = true;
    --view.line_count;
}

void remove_line(DirView& view, LineNode* gone) {
    if (gone->hidden) {
        leave_order(view, gone);
        free_line(view, gone);
        return;
    }
    if (view.filter.hiding && view.line_count == 1)
        show_every_line(view);
    LineNode* before = gone->prev;
    LineNode* after = gone->next;
    leave_order(view, gone);
    (before != nullptr ? before->next : view.head) = after;
    (after != nullptr ? after->prev : view.tail) = before;
    for (LineNode** mark : {&view.current, &view.first_on_screen, &view.last_on_screen}) {
        if (*mark == gone)
            *mark = after != nullptr ? after : before;
    }
    --view.line_count;
    free_line(view, gone);
}

LineNode* set_line_text(DirView& view, LineNode* line, String text, FileIdentity identity) {
    if (is_text_line(*line)) {
        static_cast<TextLine*>(line)->text = text;
        static_cast<TextLine*>(line)->identity = identity;
        return line;
    }
    LineNode* fresh = new_text_line(text, identity);
    if (view.filter.hiding)
        view.filter.every[static_cast<std::size_t>(number_among_every(view, line))] = fresh;
    fresh->tagged = line->tagged;
    fresh->hidden = line->hidden;
    fresh->position = line->position;
    ++view.text_lines;
    view.texts.push_back(fresh);
    if (line->hidden) {
        give_back_room(view, line);
        return fresh;
    }
    if (view.order.known)
        view.order.lines[static_cast<std::size_t>(line_number(view, line))] = fresh;
    fresh->next = line->next;
    fresh->prev = line->prev;
    (line->prev != nullptr ? line->prev->next : view.head) = fresh;
    (line->next != nullptr ? line->next->prev : view.tail) = fresh;
    for (LineNode** mark : {&view.current, &view.first_on_screen, &view.last_on_screen}) {
        if (*mark == line)
            *mark = fresh;
    }
    give_back_room(view, line);
    return fresh;
}

void set_tagged(DirView& view, LineNode& line, bool tagged) {
    view.tagged += static_cast<int32_t>(tagged) - static_cast<int32_t>(line.tagged);
    line.tagged = tagged;
}

void discard_line(DirView& view, LineNode* line) {
    free_line(view, line);
}

void unlink_lines(DirView& view) {
    // The lines are linked anew by whoever takes them: every one of them.
    // Its tag count stays: the lines come back whole.
    if (view.filter.hiding)
        show_every_line(view);
    view.head = view.tail = nullptr;
    view.line_count = 0;
    view.text_lines = 0;
    view.texts.clear();
    // Empty, and so known: join_runs notes the runs' order, or forgets it.
    OrderedLines().swap(view.order.lines);
    view.order.known = true;
    view.order.last_numbered = 0;
}

void push(DirStack& stack, DirView* view) {
    if (stack.depth == 0) {
        stack.top = view;
        stack.depth = 1;
        return;
    }
    stack.top->above = view;
    view->below = stack.top;
    stack.top = view;
    ++stack.depth;
}

DirView* pop(DirStack& stack) {
    DirView* view = stack.top;
    if (stack.depth <= 1) {
        stack.top = nullptr;
    } else {
        stack.top = view->below;
        stack.top->above = nullptr;
    }
    --stack.depth;
    return view;
}

namespace {

// The runs' orders one after the other, as the view's; one run's is taken
// over whole. Each run's goes as soon as it is copied, to keep the peak low.
void join_orders(DirView& view, LineRun* runs, std::size_t count) {
    ListOrder& order = view.order;
    std::size_t lines = 0;
    bool all_noted = order.known;
    for (const LineRun* run = runs; run != runs + count; ++run) {
        lines += static_cast<std::size_t>(run->count);
        all_noted = all_noted && run->in_order.size() == static_cast<std::size_t>(run->count);
    }
    if (!all_noted) {
        forget_line_order(view);
    } else if (count == 1 && order.lines.empty()) {
        order.lines = std::move(runs->in_order);
    } else {
        order.lines.reserve(order.lines.size() + lines);
        for (LineRun* run = runs; run != runs + count; ++run) {
            order.lines.insert(order.lines.end(), run->in_order.begin(), run->in_order.end());
            OrderedLines().swap(run->in_order);
        }
    }
    for (LineRun* run = runs; run != runs + count; ++run)
        OrderedLines().swap(run->in_order);
}

} // namespace

LineRun link_run(LineNode* list) {
    LineRun run;
    run.head = list;
    for (LineNode* line = list; line != nullptr; line = line->next) {
        line->prev = run.tail;
        run.tail = line;
        run.in_order.push_back(line);
        ++run.count;
        if (is_text_line(*line))
            ++run.text_lines;
    }
    return run;
}

void join_runs(DirView& view, LineRun* runs, std::size_t count) {
    join_orders(view, runs, count);
    for (const LineRun* run = runs; run != runs + count; ++run) {
        if (run->head == nullptr)
            continue;
        if (view.tail == nullptr) {
            view.head = run->head;
        } else {
            view.tail->next = run->head;
            run->head->prev = view.tail;
        }
        view.tail = run->tail;
        view.line_count += run->count;
        view.text_lines += run->text_lines;
        int32_t texts_found = 0;
        for (LineNode* line = run->head; line != nullptr && texts_found < run->text_lines;
             line = line->next) {
            if (is_text_line(*line)) {
                view.texts.push_back(line);
                ++texts_found;
            }
        }
    }
}

const OrderedLines& lines_in_order(const DirView& view) {
    if (!view.order.known)
        note_order(view);
    return view.order.lines;
}

namespace {

// The line's number among lines, looked for outwards from the one numbered
// last (noted in last): the time taken is the distance moved.
int32_t number_near(const OrderedLines& lines, int32_t& last, const LineNode* line) {
    const auto count = static_cast<int32_t>(lines.size());
    auto found = [&](int32_t at) {
        last = at;
        return at;
    };
    if (count == 0)
        fail("a line looked for in an empty view");
    const int32_t from = std::clamp(last, 0, count - 1);
    if (lines[from] == line)
        return found(from);
    if (lines.front() == line)
        return found(0);
    if (lines.back() == line)
        return found(count - 1);
    for (int32_t apart = 1; from - apart >= 0 || from + apart < count; ++apart) {
        if (from + apart < count && lines[from + apart] == line)
            return found(from + apart);
        if (from - apart >= 0 && lines[from - apart] == line)
            return found(from - apart);
    }
    fail("a line looked for in a view that does not have it");
}

} // namespace

int32_t line_number(const DirView& view, const LineNode* line) {
    return number_near(lines_in_order(view), view.order.last_numbered, line);
}

const OrderedLines& every_line(const DirView& view) {
    return view.filter.hiding ? view.filter.every : lines_in_order(view);
}

int32_t number_among_every(const DirView& view, const LineNode* line) {
    if (!view.filter.hiding)
        return line_number(view, line);
    return number_near(view.filter.every, const_cast<DirView&>(view).filter.last_numbered, line);
}

bool is_filtered(const DirView& view) {
    return view.filter.hiding;
}

void forget_line_order(DirView& view) {
    OrderedLines().swap(view.order.lines);
    view.order.known = false;
    view.order.last_numbered = 0;
}

namespace {

void run_shared(const ShareOut& share, int32_t count,
                const std::function<void(int32_t begin, int32_t end)>& work) {
    if (share)
        share(count, work);
    else
        work(0, count);
}

// Links lines[begin, end) to their neighbours in lines, shown.
void link_in_order(const OrderedLines& lines, int32_t begin, int32_t end) {
    const auto count = static_cast<int32_t>(lines.size());
    for (int32_t at = begin; at < end; ++at) {
        if (at + prefetch_distance < end)
            prefetch_line(lines[static_cast<std::size_t>(at + prefetch_distance)]);
        LineNode* line = lines[static_cast<std::size_t>(at)];
        LineNode* prev = at > 0 ? lines[static_cast<std::size_t>(at - 1)] : nullptr;
        LineNode* next = at + 1 < count ? lines[static_cast<std::size_t>(at + 1)] : nullptr;
        // Written only when changed: a line not written is not written back.
        if (line->prev != prev)
            line->prev = prev;
        if (line->next != next)
            line->next = next;
        if (line->hidden)
            line->hidden = false;
    }
}

// The lines, linked in order already, become the view's list.
void take_list(DirView& view, OrderedLines lines) {
    view.head = lines.front();
    view.tail = lines.back();
    view.line_count = static_cast<int32_t>(lines.size());
    view.order.lines = std::move(lines);
    view.order.known = true;
    view.order.last_numbered = 0;
}

// The shown line nearest to a hidden one, among every line: after it on a tie.
LineNode* nearest_shown(const DirView& view, const LineNode* line) {
    const OrderedLines& every = view.filter.every;
    const auto count = static_cast<int32_t>(every.size());
    const int32_t from = number_among_every(view, line);
    for (int32_t apart = 1; from - apart >= 0 || from + apart < count; ++apart) {
        if (from + apart < count && !every[static_cast<std::size_t>(from + apart)]->hidden)
            return every[static_cast<std::size_t>(from + apart)];
        if (from - apart >= 0 && !every[static_cast<std::size_t>(from - apart)]->hidden)
            return every[static_cast<std::size_t>(from - apart)];
    }
    return view.head;
}

} // namespace

namespace {

// A link set only when it changes: a line whose neighbours stay the same is
// not written, and so not written back to memory either.
void set_link(LineNode*& link, LineNode* to) {
    if (link != to)
        link = to;
}

// What one piece of a pass over every line found shown, in order: its lines
// linked to each other as they were met, while each was at hand; the first
// one's link back and the last one's on are the seams to the pieces beside.
struct ShownPiece {
    int32_t begin;
    std::vector<LineNode*> shown;
};

// Each line of every one tested, flagged and, when shown, linked after the
// line shown before it in its piece: one visit of each line, on as many
// threads as share gives. The pieces come in list order.
std::vector<ShownPiece> test_and_link(const OrderedLines& every, const LineTest& shows,
                                      const ShareOut& share) {
    std::vector<ShownPiece> pieces;
    std::mutex pieces_taken;
    run_shared(share, static_cast<int32_t>(every.size()), [&](int32_t begin, int32_t end) {
        ShownPiece piece{begin, {}};
        LineNode* before = nullptr;
        for (int32_t at = begin; at < std::min(end, begin + prefetch_distance); ++at)
            prefetch_line(every[static_cast<std::size_t>(at)]);
        for (int32_t at = begin; at < end; ++at) {
            if (at + prefetch_distance < end)
                prefetch_line(every[static_cast<std::size_t>(at + prefetch_distance)]);
            LineNode* line = every[static_cast<std::size_t>(at)];
            const bool shown = shows(*line);
            if (line->hidden == shown)
                line->hidden = !shown;
            if (!shown)
                continue;
            set_link(line->prev, before);
            if (before != nullptr)
                set_link(before->next, line);
            before = line;
            piece.shown.push_back(line);
        }
        std::lock_guard<std::mutex> lock(pieces_taken);
        pieces.push_back(std::move(piece));
    });
    std::sort(pieces.begin(), pieces.end(),
              [](const ShownPiece& a, const ShownPiece& b) { return a.begin < b.begin; });
    return pieces;
}

// The pieces' lines joined at the seams, in order, on as many threads as
// share gives; none when no line is shown.
OrderedLines join_pieces(const std::vector<ShownPiece>& pieces, int32_t count,
                         const ShareOut& share) {
    std::vector<std::size_t> offsets;
    offsets.reserve(pieces.size());
    std::size_t shown_count = 0;
    LineNode* last = nullptr;
    for (const ShownPiece& piece : pieces) {
        offsets.push_back(shown_count);
        shown_count += piece.shown.size();
        if (piece.shown.empty())
            continue;
        set_link(piece.shown.front()->prev, last);
        if (last != nullptr)
            set_link(last->next, piece.shown.front());
        last = piece.shown.back();
    }
    OrderedLines shown;
    if (last == nullptr)
        return shown;
    set_link(last->next, nullptr);
    shown.resize(shown_count);
    // Each piece copied by the share that holds where it begins.
    run_shared(share, count, [&](int32_t begin, int32_t end) {
        auto piece = std::lower_bound(pieces.begin(), pieces.end(), begin,
                                      [](const ShownPiece& p, int32_t at) { return p.begin < at; });
        for (; piece != pieces.end() && piece->begin < end; ++piece)
            std::copy(piece->shown.begin(), piece->shown.end(),
                      shown.begin() +
                          static_cast<std::ptrdiff_t>(
                              offsets[static_cast<std::size_t>(piece - pieces.begin())]));
    });
    return shown;
}

} // namespace

bool show_only(DirView& view, const FilterSettings& settings, LineTest shows,
               const ShareOut& share) {
    HiddenLines& filter = view.filter;
    // Read before any line is flagged: while nothing hides, the lines in
    // order are every line, and are the lines shown until this succeeds.
    const OrderedLines& every = every_line(view);
    const auto count = static_cast<int32_t>(every.size());
    // The test, the flag and the link in one visit of each line: a visit is
    // a trip to memory. No line is linked anew unless some line is shown.
    OrderedLines shown_lines = join_pieces(test_and_link(every, shows, share), count, share);
    if (shown_lines.empty()) {
        // The lines shown until now, flagged hidden by the test, are shown still.
        const OrderedLines& shown_now = lines_in_order(view);
        run_shared(share, static_cast<int32_t>(shown_now.size()), [&](int32_t begin, int32_t end) {
            for (int32_t at = begin; at < end; ++at)
                shown_now[static_cast<std::size_t>(at)]->hidden = false;
        });
        return false;
    }
    if (!filter.hiding) {
        filter.every = std::move(view.order.lines);
        filter.hiding = true;
        filter.last_numbered = 0;
    }
    filter.settings = settings;
    filter.shows = std::move(shows);
    take_list(view, std::move(shown_lines));
    if (view.current->hidden)
        view.current = nearest_shown(view, view.current);
    for (LineNode** mark : {&view.first_on_screen, &view.last_on_screen})
        if (*mark != nullptr && (*mark)->hidden)
            *mark = view.current;
    return true;
}

void show_every_line(DirView& view, const ShareOut& share) {
    HiddenLines& filter = view.filter;
    filter.settings = {};
    filter.shows = nullptr;
    if (!filter.hiding)
        return;
    OrderedLines every = std::move(filter.every);
    filter.every = {};
    filter.hiding = false;
    run_shared(share, static_cast<int32_t>(every.size()),
               [&](int32_t begin, int32_t end) { link_in_order(every, begin, end); });
    take_list(view, std::move(every));
}
