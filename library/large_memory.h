// Memory for the library's large results: a listing of hundreds of
// megabytes, the records of a check of tens of thousands of lines.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Asked for in huge pages where the system has them: the first touch of
// every small page costs a fault, and for a result this size the faults can
// cost as much as computing it. Without huge pages, or below their size, it
// is plain memory. Null when none is left; free() releases it.
void* allocate_large(std::size_t size);

// For the vectors of a result: large blocks from allocate_large.
template <typename T>
struct large_allocator {
    using value_type = T;

    large_allocator() = default;
    template <typename U>
    large_allocator(const large_allocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* memory = allocate_large(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    template <typename U>
    bool operator==(const large_allocator<U>&) const noexcept
    {
        return true;
    }
};
