// Memory for large blocks: an object file's code words, a listing of
// hundreds of megabytes, the records of a check of tens of thousands of lines.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Asked for in huge pages where the system has them: the first touch of
// every small page costs a fault, and for a result this size the faults can
// cost as much as computing it. Without huge pages, or below their size, it
// is plain memory. Null when none is left; free() releases it.
inline void* allocate_large(std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    if (size >= HUGE_PAGE) {
        void* memory = std::aligned_alloc(HUGE_PAGE, (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
        if (memory != nullptr)
            madvise(memory, size, MADV_HUGEPAGE); // a refusal leaves small pages
        return memory;
    }
#endif
    return std::malloc(size);
}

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
