// A directory's entries as the kernel gives them, kept in chunks mapped from
// the system and handed out in batches, so that other threads can look at
// the files while the directory is still being read. A chunk is unmapped as
// soon as every batch in it is done with, so that the names of a large
// directory are not held beside its lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct NameChunk {
    char* start = nullptr; // null when no memory could be had
    std::size_t size = 0;
    std::size_t used = 0;
    // One for each batch not yet done with, and one while the chunk is filled.
    std::atomic<std::size_t> holds{0};

    explicit NameChunk(std::size_t bytes);
    ~NameChunk();
    NameChunk(const NameChunk&) = delete;
    NameChunk& operator=(const NameChunk&) = delete;
};

// Entries that one thread takes at a time, all in one chunk.
struct EntryBatch {
    NameChunk* chunk = nullptr;
    std::size_t at = 0; // its first entry in the chunk
    uint32_t count = 0;
    uint32_t first_position = 0; // of its first entry, in the directory's order
};

// Every chunk of one reading; those still mapped are unmapped with it.
struct EntryChunks {
    std::vector<std::unique_ptr<NameChunk>> chunks;
};

// Reads every entry of the directory open at fd, passing the batches on to
// hand_out as they are filled (it gets a few at a time, and the vector is
// cleared after). False when reading stopped early, at an error of the
// directory or for want of memory; what was read is handed out all the same.
bool read_entries(int fd, EntryChunks& chunks, std::size_t batch_size,
                  const std::function<void(std::vector<EntryBatch>&)>& hand_out);

// The first entry of a batch, and from each entry the next one: the type
// letter the directory gave (see entry_type_letter) and the name, which is
// followed by a NUL.
inline const char* first_entry(const EntryBatch& batch) {
    return batch.chunk->start + batch.at;
}
inline const char* next_entry(const char* entry, char& type_letter, std::string_view& name) {
    type_letter = entry[0];
    const char* text = entry + 1;
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    name = std::string_view(text, length);
    return text + length + 1;
}

// Takes the batch's hold off its chunk; the last hold taken off unmaps it.
void done_with(const EntryBatch& batch);
