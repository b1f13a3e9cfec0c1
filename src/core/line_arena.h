// Storage for the many lines of one listing: carved from large chunks and
// given back all at once with the view that holds them, without a heap
// header and rounding for each line. The chunks are mapped from the system
// and unmapped when the view goes, so that its memory leaves the process.
// A room given back before then (its line changed or went) is handed out
// again for the next room of its size, so that a view's memory stays what
// its lines need however often they change.
#pragma once

#include <cstddef>
#include <vector>

// Rooms are whole units, aligned for any record holding pointers; a room of
// more units than one byte counts gets a chunk of its own.
constexpr std::size_t room_unit = alignof(void*);
constexpr std::size_t largest_shared_room = 255 * room_unit;

struct LineArena {
    struct Chunk {
        char* start;
        std::size_t size;
        std::size_t used; // the rooms handed out lie one after the other in its first `used` bytes
    };
    std::vector<Chunk> chunks;
    std::size_t filling = 0; // the chunk free_at is in, when it is set
    char* free_at = nullptr; // the unused rest of the chunk being filled
    char* limit = nullptr;
    // Rooms given back, by their units: each holds the next one of its size
    // in its first bytes.
    void* given_back[largest_shared_room / room_unit + 1] = {};

    LineArena() = default;
    LineArena(const LineArena&) = delete;
    LineArena& operator=(const LineArena&) = delete;
    ~LineArena();
};

// The bytes a room for `bytes` takes.
inline std::size_t room_size(std::size_t bytes) {
    return (bytes + room_unit - 1) / room_unit * room_unit;
}

// Room for `bytes`: one given back of that room size when there is one.
void* arena_allocate(LineArena& arena, std::size_t bytes);

// The room (of `bytes`, as asked for) is free to be handed out again; one of
// a chunk of its own is unmapped at once. Its first bytes are overwritten.
void arena_give_back(LineArena& arena, void* room, std::size_t bytes);

// Moves every chunk of `from` into `into`; `from` is left empty.
void arena_take_over(LineArena& into, LineArena& from);

// The bytes mapped for the arena's chunks.
std::size_t arena_bytes(const LineArena& arena);
