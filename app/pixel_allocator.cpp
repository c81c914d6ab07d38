/*
 * Gets and releases raw pixel storage, aligning buffers of 2 MB or more to that size so that Linux
 * can back them with huge pages.
 */
#include "pixel_allocator.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nightdust::app {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

} // namespace

void* allocatePixelStorage(std::size_t bytes) {
    if (bytes < HUGE_PAGE)
        return ::operator new(bytes);
    void* p = ::operator new (bytes, std::align_val_t{HUGE_PAGE});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the buffer works the same.
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void freePixelStorage(void* p, std::size_t bytes) noexcept {
    // `bytes` must equal the allocated size: it selects the delete that matches the new used.
    if (bytes < HUGE_PAGE)
        ::operator delete(p);
    else
        ::operator delete (p, std::align_val_t{HUGE_PAGE});
}

} // namespace nightdust::app
