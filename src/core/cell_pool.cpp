#include "core/cell_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void* link_of(const CellPool& pool, void* cell) {
    void* link;
    std::memcpy(&link, static_cast<char*>(cell) + pool.link_offset, sizeof link);
    return link;
}

void set_link(const CellPool& pool, void* cell, void* link) {
    std::memcpy(static_cast<char*>(cell) + pool.link_offset, &link, sizeof link);
}

// Blocks are never given back, so plain malloc is enough; on failure the
// installed new-handler gets its chance, as for any other allocation.
char* allocate_block(std::size_t bytes) {
    for (;;) {
        if (void* block = std::malloc(bytes))
            return static_cast<char*>(block);
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            return nullptr;
        handler();
    }
}

} // namespace

void* pool_allocate(CellPool& pool, std::size_t size) {
    if (size != pool.cell_size)
        return ::operator new(size, std::nothrow);
    if (void* cell = pool.free_head) {
        pool.free_head = link_of(pool, cell);
        return cell;
    }
    char* block = allocate_block(pool.cell_size * CellPool::block_cells);
    if (block == nullptr)
        return nullptr;
    // Cells 1..49 in address order; cell 0 goes to the caller.
    for (int i = 1; i < CellPool::block_cells; ++i) {
        void* next = i + 1 < CellPool::block_cells ? block + (i + 1) * pool.cell_size : nullptr;
        set_link(pool, block + i * pool.cell_size, next);
    }
    pool.free_head = block + pool.cell_size;
    return block;
}

void pool_release(CellPool& pool, void* cell, std::size_t size) {
    if (cell == nullptr)
        return;
    if (size != pool.cell_size) {
        ::operator delete(cell);
        return;
    }
    set_link(pool, cell, pool.free_head);
    pool.free_head = cell;
}
