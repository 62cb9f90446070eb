/*
 * Serves requests of 2 MiB or more on Linux from aligned blocks, others from malloc.
 */
#include "large_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* allocate_large(std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    if (size >= HUGE_PAGE) {
        // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 3 MiB
        // becomes 4 MiB.
        void* memory = std::aligned_alloc(HUGE_PAGE, (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
        if (memory != nullptr)
            madvise(memory, size, MADV_HUGEPAGE); // a refusal leaves small pages
        return memory;
    }
#endif
    return std::malloc(size);
}
