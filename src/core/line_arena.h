// Storage for the many lines of one listing: carved from large chunks and
// given back all at once with the view that holds them, without a heap
// header and rounding for each line. The chunks are mapped from the system
// and unmapped when the view goes, so that its memory leaves the process.
#pragma once

#include <cstddef>
#include <vector>

struct LineArena {
    struct Chunk {
        char* start;
        std::size_t size;
    };
    std::vector<Chunk> chunks;
    char* free_at = nullptr; // the unused rest of the newest chunk
    char* limit = nullptr;

    LineArena() = default;
    LineArena(const LineArena&) = delete;
    LineArena& operator=(const LineArena&) = delete;
    ~LineArena();
};

// Room for `bytes`, aligned for any record holding pointers. Room larger than
// a chunk gets a chunk of its own.
void* arena_allocate(LineArena& arena, std::size_t bytes);

// Moves every chunk of `from` into `into`; `from` is left empty.
void arena_take_over(LineArena& into, LineArena& from);
