#include "core/dir_view.h"

#include <algorithm>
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
    if (is_text_line(*line)) {
        forget_text_line(view, line);
        delete static_cast<TextLine*>(line);
    } else {
        give_back_room(view, line);
    }
}

void count_in(DirView& view, LineNode* node) {
    ++view.line_count;
    if (is_text_line(*node)) {
        ++view.text_lines;
        view.texts.push_back(node);
    }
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

LineNode* new_text_line(String text) {
    auto* line = new TextLine;
    line->text = text;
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

void append_line(DirView& view, LineNode* node) {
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

LineNode* insert_line(DirView& view, char* text) {
    LineNode* node = new_text_line(String::adopt(text));
    LineNode* current = view.current;
    if (current == view.tail) {
        current->next = node;
        node->prev = current;
        view.tail = node;
    } else {
        node->next = current->next;
        node->prev = current;
        current->next->prev = node;
        current->next = node;
    }
    count_in(view, node);
    return node;
}

void remove_current_line(DirView& view) {
    LineNode* gone = view.current;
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

LineNode* set_line_text(DirView& view, LineNode* line, String text) {
    if (is_text_line(*line)) {
        static_cast<TextLine*>(line)->text = text;
        return line;
    }
    LineNode* fresh = new_text_line(text);
    fresh->next = line->next;
    fresh->prev = line->prev;
    fresh->position = line->position;
    (line->prev != nullptr ? line->prev->next : view.head) = fresh;
    (line->next != nullptr ? line->next->prev : view.tail) = fresh;
    for (LineNode** mark : {&view.current, &view.first_on_screen, &view.last_on_screen}) {
        if (*mark == line)
            *mark = fresh;
    }
    ++view.text_lines;
    view.texts.push_back(fresh);
    give_back_room(view, line);
    return fresh;
}

void discard_line(DirView& view, LineNode* line) {
    free_line(view, line);
}

void unlink_lines(DirView& view) {
    view.head = view.tail = nullptr;
    view.line_count = 0;
    view.text_lines = 0;
    view.texts.clear();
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

LineRun link_run(LineNode* list) {
    LineRun run;
    run.head = list;
    for (LineNode* line = list; line != nullptr; line = line->next) {
        line->prev = run.tail;
        run.tail = line;
        ++run.count;
        if (is_text_line(*line))
            ++run.text_lines;
    }
    return run;
}

void join_runs(DirView& view, const LineRun* runs, std::size_t count) {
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
