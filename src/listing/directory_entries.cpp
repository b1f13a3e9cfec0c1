#include "listing/directory_entries.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "core/system_memory.h"
#include "listing/file_status.h"

// Without memory for names the directory is not listed, rather than the
// program ended: the view being left stays.
NameChunk::NameChunk(std::size_t bytes) : start(static_cast<char*>(map_memory(bytes))) {
    if (start != nullptr)
        size = bytes;
}

NameChunk::~NameChunk() {
    if (start != nullptr)
        unmap_memory(start, size);
}

namespace {

void drop_hold(NameChunk& chunk) {
    if (--chunk.holds == 0) {
        unmap_memory(chunk.start, chunk.size);
        chunk.start = nullptr;
    }
}

// The entries as they are read: the batch being filled, and those filled
// since the last were handed out.
struct EntryReader {
    EntryChunks& chunks;
    std::size_t batch_size;
    EntryBatch filling{};
    std::vector<EntryBatch> ready{};
};

// Room for a new entry of `bytes` in the newest chunk, beginning a batch when
// the one being filled is full; null when no memory is left.
char* entry_room(EntryReader& reader, std::size_t bytes, uint32_t position) {
    constexpr std::size_t chunk_size = 1024 * 1024; // far more than the longest entry
    NameChunk* chunk = reader.filling.chunk;
    bool fits = chunk != nullptr && chunk->size - chunk->used >= bytes;
    if (!fits || reader.filling.count == reader.batch_size) {
        if (reader.filling.count > 0)
            reader.ready.push_back(reader.filling);
        reader.filling = {};
        if (!fits) {
            if (chunk != nullptr)
                drop_hold(*chunk); // filled
            reader.chunks.chunks.push_back(
                std::make_unique<NameChunk>(std::max(chunk_size, bytes)));
            chunk = reader.chunks.chunks.back().get();
            if (chunk->start == nullptr)
                return nullptr;
            chunk->holds = 1; // while it is filled
        }
        reader.filling = {chunk, chunk->used, 0, position};
        ++chunk->holds;
    }
    ++reader.filling.count;
    char* room = chunk->start + chunk->used;
    chunk->used += bytes;
    return room;
}

} // namespace

bool read_entries(int fd, EntryChunks& chunks, std::size_t batch_size,
                  const std::function<void(std::vector<EntryBatch>&)>& hand_out) {
    constexpr std::size_t buffer_size = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[buffer_size]);
    EntryReader reader{chunks, std::max<std::size_t>(1, batch_size)};
    uint32_t position = 0;
    bool complete = true;
    for (;;) {
        ssize_t got = getdents64(fd, buffer.get(), buffer_size);
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        for (ssize_t at = 0; at < got && complete; ++position) {
            auto* dirent = reinterpret_cast<struct dirent64*>(buffer.get() + at);
            at += dirent->d_reclen;
            if (dirent->d_ino == 0)
                continue; // a deleted entry some file systems give, which readdir skips
            std::size_t length = std::strlen(dirent->d_name);
            char* room = entry_room(reader, length + 2, position);
            if (room == nullptr) {
                complete = false;
                break;
            }
            room[0] = entry_type_letter(dirent->d_type);
            std::memcpy(room + 1, dirent->d_name, length + 1);
        }
        hand_out(reader.ready);
        reader.ready.clear();
        if (!complete)
            break;
    }
    if (reader.filling.count > 0) {
        reader.ready.push_back(reader.filling);
        drop_hold(*reader.filling.chunk); // filled
    }
    hand_out(reader.ready);
    return complete;
}

void done_with(const EntryBatch& batch) {
    drop_hold(*batch.chunk);
}
