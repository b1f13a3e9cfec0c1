/*
 * Maps and unmaps private anonymous pages, turning mmap's MAP_FAILED into the null that callers
 * test for.
 */
#include "core/system_memory.h"

#include <sys/mman.h>

void* map_memory(std::size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void unmap_memory(void* start, std::size_t bytes) {
    munmap(start, bytes);
}
