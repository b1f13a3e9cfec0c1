// Memory taken from the system in large pieces: mapped pages, which leave
// the process as soon as they are unmapped, and the retrying that every
// piece of storage does when memory runs out.
#pragma once

#include <cstddef>
#include <new>

// Pages for `bytes`, readable and writable; null when the system has none.
void* map_memory(std::size_t bytes);
void unmap_memory(void* start, std::size_t bytes);

// What `allocate` gives, asked again after the program's new handler has
// had its chance to make room, as operator new does; without a handler,
// bad_alloc.
template <class Allocate> void* memory_or_new_handler(const Allocate& allocate) {
    for (;;) {
        if (void* memory = allocate())
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}
