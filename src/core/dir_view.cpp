#include "core/dir_view.h"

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

// A packed line's room goes back with its view's arena.
void free_line(DirView& view, LineNode* line) {
    if (is_text_line(*line)) {
        --view.text_lines;
        delete static_cast<TextLine*>(line);
    }
}

void count_in(DirView& view, const LineNode* node) {
    ++view.line_count;
    if (is_text_line(*node))
        ++view.text_lines;
}

} // namespace

DirView::~DirView() {
    // Only text lines have storage of their own.
    for (LineNode* node = tail; node != nullptr && text_lines > 0;) {
        LineNode* prev = node->prev;
        free_line(*this, node);
        node = prev;
    }
    delete[] dir_name;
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

LineNode* insert_line(DirView& view, char* text, FileIdentity identity) {
    LineNode* node = new_text_line(String::adopt(text), identity);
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

void remove_line(DirView& view, LineNode* gone) {
    LineNode* before = gone->prev;
    LineNode* after = gone->next;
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
    fresh->tagged = line->tagged;
    fresh->next = line->next;
    fresh->prev = line->prev;
    (line->prev != nullptr ? line->prev->next : view.head) = fresh;
    (line->next != nullptr ? line->next->prev : view.tail) = fresh;
    for (LineNode** mark : {&view.current, &view.first_on_screen, &view.last_on_screen}) {
        if (*mark == line)
            *mark = fresh;
    }
    ++view.text_lines;
    return fresh;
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
    }
}
