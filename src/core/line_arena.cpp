/*
 * Carves rooms for a listing's lines out of mapped chunks by moving free_at forward, and threads
 * the rooms given back into lists, one for each size. A request is met from the list of its size
 * first, then from the chunk being filled, then from a fresh chunk; one above largest_shared_room
 * gets a mapping of its own. Chunks do not move, so a room's address holds until it is given back
 * or the arena owning it goes.
 */
#include "core/line_arena.h"

#include <signal.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include "core/system_memory.h"

namespace {

constexpr std::size_t chunk_size = 256 * 1024;

char* map_chunk(std::size_t bytes) {
    return static_cast<char*>(memory_or_new_handler([bytes] { return map_memory(bytes); }));
}

// Indexed by units, not bytes: with 8-byte units, 45 bytes asked for take 48, so list 6.
void*& given_back_list(LineArena& arena, std::size_t taken) {
    return arena.given_back[taken / room_unit];
}

// From this many bytes, unmapping takes long enough (a few milliseconds for
// every 100,000 lines) to be left to a thread of its own, so that what comes
// next (the screen, after a listing is read again) does not wait for it.
constexpr std::size_t unmapped_beside_from = std::size_t{8} << 20;

void unmap_chunks(const std::vector<LineArena::Chunk>& chunks) {
    for (const LineArena::Chunk& chunk : chunks)
        unmap_memory(chunk.start, chunk.size);
}

// Started with every signal blocked: the handlers are the first thread's.
bool unmap_beside(const std::shared_ptr<std::vector<LineArena::Chunk>>& chunks) {
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so the mask is changed before the start and
    // put back after it, started or not.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        std::thread([chunks] { unmap_chunks(*chunks); }).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace

LineArena::~LineArena() {
    if (arena_bytes(*this) >= unmapped_beside_from) {
        // Shared with the thread, so that when none can be started the list is still here to
        // unmap.
        auto given = std::make_shared<std::vector<Chunk>>(std::move(chunks));
        if (!unmap_beside(given))
            unmap_chunks(*given);
        return;
    }
    unmap_chunks(chunks);
}

void* arena_allocate(LineArena& arena, std::size_t bytes) {
    std::size_t taken = room_size(bytes);
    if (taken > largest_shared_room) {
        // Kept apart, so that the chunk being filled goes on being filled.
        char* alone = map_chunk(taken);
        arena.chunks.push_back({alone, taken, taken});
        return alone;
    }
    if (void*& reused = given_back_list(arena, taken); reused != nullptr) {
        void* room = reused;
        reused = *static_cast<void**>(room);
        return room;
    }
    // The rest of the old chunk is given up; its `used` ends at its last room, so a walk over its
    // rooms stops there.
    if (arena.free_at == nullptr || static_cast<std::size_t>(arena.limit - arena.free_at) < taken) {
        char* chunk = map_chunk(chunk_size);
        arena.chunks.push_back({chunk, chunk_size, 0});
        arena.filling = arena.chunks.size() - 1;
        arena.free_at = chunk;
        arena.limit = chunk + chunk_size;
    }
    char* room = arena.free_at;
    arena.free_at += taken;
    LineArena::Chunk& filling = arena.chunks[arena.filling];
    filling.used = static_cast<std::size_t>(arena.free_at - filling.start);
    return room;
}

void arena_give_back(LineArena& arena, void* room, std::size_t bytes) {
    std::size_t taken = room_size(bytes);
    if (taken > largest_shared_room) {
        auto alone = std::find_if(arena.chunks.begin(), arena.chunks.end(),
                                  [room](const LineArena::Chunk& c) { return c.start == room; });
        if (alone == arena.chunks.end())
            return;
        std::size_t at = static_cast<std::size_t>(alone - arena.chunks.begin());
        unmap_memory(alone->start, alone->size);
        arena.chunks.erase(alone);
        // Erasing moves later chunks down one: with the large room at 0 and the chunk being filled
        // at 1, filling becomes 0. Left at 1, it would name the wrong chunk when `used` is next
        // set.
        if (arena.free_at != nullptr && at < arena.filling)
            --arena.filling;
        return;
    }
    // Only a pointer's worth is overwritten: a LineNode's kind and room_units lie beyond it, and
    // for_each_packed_line reads them to step over the room.
    void*& list = given_back_list(arena, taken);
    *static_cast<void**>(room) = list;
    list = room;
}

void arena_take_over(LineArena& into, LineArena& from) {
    std::size_t first = into.chunks.size();
    into.chunks.insert(into.chunks.end(), from.chunks.begin(), from.chunks.end());
    // The room left at the end of one chunk is used; the other's is not worth keeping.
    if (into.free_at == nullptr ||
        (from.free_at != nullptr && from.limit - from.free_at > into.limit - into.free_at)) {
        into.free_at = from.free_at;
        into.limit = from.limit;
        // The chunks of `from` now follow those of `into`: its chunk 2, behind 3 others, is number
        // 5.
        into.filling = first + from.filling;
    }
    for (std::size_t units = 0; units <= largest_shared_room / room_unit; ++units) {
        while (void* room = from.given_back[units]) {
            from.given_back[units] = *static_cast<void**>(room);
            *static_cast<void**>(room) = into.given_back[units];
            into.given_back[units] = room;
        }
    }
    // Still listed here, the chunks would be unmapped a second time by the destructor of `from`.
    from.chunks.clear();
    from.free_at = from.limit = nullptr;
    from.filling = 0;
}

std::size_t arena_bytes(const LineArena& arena) {
    std::size_t bytes = 0;
    for (const LineArena::Chunk& chunk : arena.chunks)
        bytes += chunk.size;
    return bytes;
}
