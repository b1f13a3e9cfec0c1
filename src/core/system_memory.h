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

// For a large array that should leave the process as soon as it is freed,
// rather than stay with the heap: a piece of it past 64 KiB is mapped from
// the system, and the pages of its room not yet used are not even taken.
template <class T> struct MappedAllocator {
    using value_type = T;
    static constexpr std::size_t mapped_from = 64 * 1024;

    MappedAllocator() = default;
    template <class U> MappedAllocator(const MappedAllocator<U>&) {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < mapped_from)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(memory_or_new_handler([bytes] { return map_memory(bytes); }));
    }
    void deallocate(T* start, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < mapped_from)
            ::operator delete(start);
        else
            unmap_memory(start, bytes);
    }
    template <class U> bool operator==(const MappedAllocator<U>&) const { return true; }
};
