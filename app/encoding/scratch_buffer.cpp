#include "scratch_buffer.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nightdust::encoding {

namespace {

// Below this the allocator's own pages serve better than a mapping of its own.
constexpr std::size_t MAPPED_FROM = std::size_t{64} << 10;

} // namespace

ScratchBuffer::~ScratchBuffer() {
    release();
}

void ScratchBuffer::release() {
#if defined(__linux__) && defined(MAP_POPULATE)
    if (mapped_) {
        ::munmap(bytes_, size_);
        bytes_ = nullptr;
        size_ = 0;
        return;
    }
#endif
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

void ScratchBuffer::reserve(std::size_t size, bool allPagesNow) {
    if (size <= size_)
        return;
    release();
#if defined(__linux__) && defined(MAP_POPULATE)
    if (allPagesNow && size >= MAPPED_FROM) {
        // All pages in one call: about half the cost of faulting them in one by one.
        void* p =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        bytes_ = static_cast<unsigned char*>(p);
        size_ = size;
        mapped_ = true;
        return;
    }
#endif
    bytes_ = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!bytes_)
        throw std::bad_alloc();
    size_ = size;
    mapped_ = false;
}

} // namespace nightdust::encoding
