#include "core/line_arena.h"

#include "core/system_memory.h"

namespace {

constexpr std::size_t chunk_size = 256 * 1024;
constexpr std::size_t alignment = alignof(void*);

char* map_chunk(std::size_t bytes) {
    return static_cast<char*>(memory_or_new_handler([bytes] { return map_memory(bytes); }));
}

} // namespace

LineArena::~LineArena() {
    for (const Chunk& chunk : chunks)
        unmap_memory(chunk.start, chunk.size);
}

void* arena_allocate(LineArena& arena, std::size_t bytes) {
    std::size_t taken = (bytes + alignment - 1) / alignment * alignment;
    if (taken > chunk_size / 4) {
        // Kept apart, so that the chunk being filled goes on being filled.
        char* alone = map_chunk(taken);
        arena.chunks.push_back({alone, taken});
        return alone;
    }
    if (arena.free_at == nullptr || static_cast<std::size_t>(arena.limit - arena.free_at) < taken) {
        char* chunk = map_chunk(chunk_size);
        arena.chunks.push_back({chunk, chunk_size});
        arena.free_at = chunk;
        arena.limit = chunk + chunk_size;
    }
    char* room = arena.free_at;
    arena.free_at += taken;
    return room;
}

void arena_take_over(LineArena& into, LineArena& from) {
    into.chunks.insert(into.chunks.end(), from.chunks.begin(), from.chunks.end());
    // The room left at the end of one chunk is used; the other's is not worth keeping.
    if (into.free_at == nullptr ||
        (from.free_at != nullptr && from.limit - from.free_at > into.limit - into.free_at)) {
        into.free_at = from.free_at;
        into.limit = from.limit;
    }
    from.chunks.clear();
    from.free_at = from.limit = nullptr;
}
