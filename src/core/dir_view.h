// Listing lines, one open directory with its display state, and the stack
// of open directories.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cell_pool.h"
#include "core/string.h"

struct LineNode {
    String line;              // as the listing command printed it, without its newline
    LineNode* next = nullptr; // also the pool's free-list link
    LineNode* prev = nullptr;

    static void* operator new(std::size_t size);
    static void operator delete(void* cell, std::size_t size);
};

extern CellPool line_node_pool;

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

struct DirView {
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
    // with the number of changes it had seen before the listing was read.
    int listed_order = 0;
    int watch = -1;
    uint64_t changes_at_listing = 0;

    explicit DirView(char* name) : dir_name(name) {}
    DirView(const DirView&) = delete;
    DirView& operator=(const DirView&) = delete;
    ~DirView();
};

struct DirStack {
    DirView* top = nullptr;
    int32_t depth = 0;
};

extern DirStack* dir_stack;

void append_line(DirView& view, LineNode* node);
// Links a line holding text (from new[], taken over) after the current line.
LineNode* insert_line(DirView& view, char* text);
void remove_current_line(DirView& view);

void push(DirStack& stack, DirView* view);
DirView* pop(DirStack& stack);
