#include "core/dir_view.h"

#include <new>

CellPool line_node_pool{sizeof(LineNode), offsetof(LineNode, next)};

DirStack* dir_stack = nullptr;

void* LineNode::operator new(std::size_t size) {
    if (void* cell = pool_allocate(line_node_pool, size))
        return cell;
    throw std::bad_alloc();
}

void LineNode::operator delete(void* cell, std::size_t size) {
    pool_release(line_node_pool, cell, size);
}

DirView::~DirView() {
    for (LineNode* node = tail; node != nullptr;) {
        LineNode* prev = node->prev;
        delete node;
        node = prev;
    }
    delete[] dir_name;
}

void append_line(DirView& view, LineNode* node) {
    if (view.line_count == 0) {
        view.head = view.tail = node;
        view.line_count = 1;
        return;
    }
    view.tail->next = node;
    node->prev = view.tail;
    view.tail = node;
    ++view.line_count;
}

LineNode* insert_line(DirView& view, char* text) {
    auto* node = new LineNode{String::adopt(text)};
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
    ++view.line_count;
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
    delete gone;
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
