#include "core/text_pool.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>

#include "core/system_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer each text is fenced off like a heap block: the
// chunk is poisoned but for the texts handed out, each starting aligned.
constexpr std::size_t text_alignment = 8;
#define FENCE(start, size) ASAN_POISON_MEMORY_REGION(start, size)
#define UNFENCE(start, size) ASAN_UNPOISON_MEMORY_REGION(start, size)
#else
constexpr std::size_t text_alignment = 1;
#define FENCE(start, size) ((void)(start), (void)(size))
#define UNFENCE(start, size) ((void)(start), (void)(size))
#endif

namespace {

// Large enough that the C library maps it directly, so a freed chunk
// leaves the process instead of the heap.
constexpr std::size_t chunk_size = 256 * 1024;

struct Chunk {
    std::uintptr_t end;
    std::size_t live = 0; // texts handed out and not yet released
};

struct TextPool {
    std::map<std::uintptr_t, Chunk> chunks; // by start address
    char* free_at = nullptr;                // the unused rest of the newest chunk
    char* limit = nullptr;
    std::uintptr_t newest = 0;
};

TextPool& pool() {
    static TextPool* the_pool = new TextPool; // outlives every static String
    return *the_pool;
}

char* new_chunk() {
    return static_cast<char*>(memory_or_new_handler([] { return std::malloc(chunk_size); }));
}

} // namespace

char* pool_text(std::size_t length) {
    std::size_t size = length + 1;
    if (size > chunk_size / 4)
        return new char[size];
    TextPool& p = pool();
    std::size_t taken = (size + text_alignment - 1) / text_alignment * text_alignment;
    if (p.free_at == nullptr || static_cast<std::size_t>(p.limit - p.free_at) < taken) {
        char* chunk = new_chunk();
        FENCE(chunk, chunk_size);
        p.newest = reinterpret_cast<std::uintptr_t>(chunk);
        p.chunks[p.newest] = Chunk{p.newest + chunk_size};
        p.free_at = chunk;
        p.limit = chunk + chunk_size;
    }
    char* text = p.free_at;
    p.free_at += taken;
    ++p.chunks[p.newest].live;
    UNFENCE(text, size);
    return text;
}

void release_text(char* chars) {
    if (chars == nullptr)
        return;
    TextPool& p = pool();
    auto address = reinterpret_cast<std::uintptr_t>(chars);
    auto after = p.chunks.upper_bound(address);
    if (after == p.chunks.begin() || address >= std::prev(after)->second.end) {
        delete[] chars;
        return;
    }
    auto chunk = std::prev(after);
    if (--chunk->second.live > 0)
        return;
    auto* start = reinterpret_cast<char*>(chunk->first);
    if (chunk->first == p.newest) {
        // Still being filled: start it over rather than give it back.
        FENCE(start, chunk_size);
        p.free_at = start;
        return;
    }
    UNFENCE(start, chunk_size);
    std::free(start);
    p.chunks.erase(chunk);
}
