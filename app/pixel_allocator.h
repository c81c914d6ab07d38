#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace nightdust::app {

// The allocator of a rendered image's pixels. Pixels made without a value are left as they are, since
// the render threads write every one of them: a big texture would otherwise be written twice, the first
// time by one thread alone. Large buffers are asked for in huge pages where the system offers them, as
// touching every 4 KB page of a texture for the first time costs a good part of rendering it.
template <typename T> class PixelAllocator {
public:
    using value_type = T;

    PixelAllocator() = default;
    template <typename U> PixelAllocator(const PixelAllocator<U>&) noexcept {}

    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n) noexcept;

    template <typename U> void construct(U*) noexcept {}
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U> friend bool operator==(const PixelAllocator&, const PixelAllocator<U>&) {
        return true;
    }
};

// Raw storage for `bytes` bytes, in huge pages when it is large and the system offers them.
void* allocatePixelStorage(std::size_t bytes);
void freePixelStorage(void* p, std::size_t bytes) noexcept;

template <typename T> T* PixelAllocator<T>::allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T))
        throw std::bad_alloc();
    return static_cast<T*>(allocatePixelStorage(n * sizeof(T)));
}

template <typename T> void PixelAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
    freePixelStorage(p, n * sizeof(T));
}

} // namespace nightdust::app
