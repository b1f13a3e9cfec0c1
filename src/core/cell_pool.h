// Fixed-size cells carved from blocks of 50, handed out and taken back
// through a free list threaded through one pointer field of each cell.
#pragma once

#include <cstddef>

struct CellPool {
    static constexpr int block_cells = 50;

    std::size_t cell_size;   // size of the record type this pool serves
    std::size_t link_offset; // where the free-list link lives inside a cell
    void* free_head = nullptr;
};

// A cell for a record of `size` bytes; other sizes go to the general allocator.
// Yields null only when memory is exhausted and no new-handler is installed.
void* pool_allocate(CellPool& pool, std::size_t size);

// Takes a cell back; it is the next one handed out.
void pool_release(CellPool& pool, void* cell, std::size_t size);
