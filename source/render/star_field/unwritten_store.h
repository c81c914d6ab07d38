#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace nightdust {

// An array whose memory is taken but not written at render start: its pages cost nothing until a
// sample's tile of it is filled, so a render pays for the part of its store it touches.
template <typename T> class UnwrittenArray {
public:
    UnwrittenArray() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit UnwrittenArray(std::size_t count) : size_(count) {
        if (count == 0)
            return;
        void* memory = std::malloc(count * sizeof(T));
        if (!memory)
            throw std::bad_alloc();
        items_.reset(static_cast<T*>(memory));
    }

    T* data() const { return items_.get(); }
    T& operator[](std::size_t i) const { return items_.get()[i]; }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(T* items) const { std::free(items); }
    };
    std::unique_ptr<T, Free> items_;
    std::size_t size_ = 0;
};

// Which tiles of a store are filled. The first sample to need a tile fills it; a sample that finds
// another thread filling it waits for it. A tile's content is a function of its place alone, so what
// a render draws never depends on which thread filled which tile or in what order.
//
// A sample reads the tiles around the one its centre cell lies in; once they are all filled, that tile
// is marked, and later samples there pay one load. Until then the samples in a tile are counted, so
// that a sparse render (a small preview) can work its few cells out instead of filling tiles for them.
class TileStates {
public:
    TileStates() = default;
    explicit TileStates(std::size_t count)
        : states_(new std::atomic<unsigned char>[count]()), around_(new std::atomic<unsigned char>[count]()),
          samples_(new std::atomic<std::uint32_t>[count]()) {}

    bool aroundFilled(std::size_t tile) const { return around_[tile].load(std::memory_order_acquire) != 0; }
    // Marks the tiles around `tile` filled; the caller has seen each of them filled.
    void markAroundFilled(std::size_t tile) const { around_[tile].store(1, std::memory_order_release); }
    // Counts a sample in `tile`; returns how many were counted there before it.
    std::uint32_t countSample(std::size_t tile) const {
        return samples_[tile].fetch_add(1, std::memory_order_relaxed);
    }

    // Runs `fill` once for tile `tile`, unless it has run; returns when the tile is filled.
    template <typename Fill> void ensure(std::size_t tile, Fill&& fill) const {
        std::atomic<unsigned char>& state = states_[tile];
        if (state.load(std::memory_order_acquire) == FILLED)
            return;
        unsigned char expected = EMPTY;
        if (state.compare_exchange_strong(expected, FILLING, std::memory_order_acquire)) {
            fill();
            state.store(FILLED, std::memory_order_release);
            return;
        }
        while (state.load(std::memory_order_acquire) != FILLED)
            std::this_thread::yield();
    }

    bool filled(std::size_t tile) const { return states_[tile].load(std::memory_order_acquire) == FILLED; }

private:
    static constexpr unsigned char EMPTY = 0, FILLING = 1, FILLED = 2;
    std::unique_ptr<std::atomic<unsigned char>[]> states_;
    std::unique_ptr<std::atomic<unsigned char>[]> around_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> samples_;
};

} // namespace nightdust
