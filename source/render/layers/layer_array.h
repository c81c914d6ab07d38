#pragma once

#include <host/core/types.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

namespace nightdust {

using host::Int64;

namespace layerarray {
// The capacity the storage grows to when `needed` more elements must fit, at most `maxCount`; 0 when
// no capacity can hold them. The rule: 16, 32, 64, 112, 176, ... (half again as much, in sixteens).
Int64 grownCapacity(Int64 capacity, Int64 needed, Int64 maxCount);
// Whether growth has been made to fail (testing::failLayerArrayGrowth).
bool growthFails();
} // namespace layerarray

// Contiguous, growable storage of per-layer values, owned by the render snapshot. The capacity grows
// by its own rule and never shrinks; when it cannot grow, the append is dropped and the array stays as
// it was.
template <typename T> class LayerArray {
public:
    LayerArray() = default;
    ~LayerArray() { delete[] elements_; }
    LayerArray(const LayerArray&) = delete;
    LayerArray& operator=(const LayerArray&) = delete;

    // Copies the value into the next slot; false when the storage could not grow.
    bool append(const T& value) {
        if (count_ >= capacity_ && !grow(1))
            return false;
        elements_[count_] = value;
        ++count_;
        return true;
    }
    // Forgets the values but keeps the storage.
    void clear() { count_ = 0; }

    Int64 count() const { return count_; }
    Int64 capacity() const { return capacity_; }

    T& operator[](Int64 index) { return elements_[index]; }
    const T& operator[](Int64 index) const { return elements_[index]; }
    T* begin() { return elements_; }
    T* end() { return elements_ + count_; }
    const T* begin() const { return elements_; }
    const T* end() const { return elements_ + count_; }

    static Int64 grownCapacity(Int64 capacity, Int64 needed) {
        return layerarray::grownCapacity(capacity, needed, MAX_COUNT);
    }

private:
    // The largest element count whose storage size still fits in a size_t.
    static constexpr Int64 MAX_COUNT = static_cast<Int64>(
        std::min<std::size_t>(std::numeric_limits<std::size_t>::max() / sizeof(T),
                              static_cast<std::size_t>(std::numeric_limits<Int64>::max() / 4)));

    bool grow(Int64 needed) {
        if (layerarray::growthFails())
            return false;
        const Int64 grown = grownCapacity(capacity_, needed);
        if (grown == 0)
            return false;
        T* fresh = new (std::nothrow) T[static_cast<std::size_t>(grown)];
        if (!fresh)
            return false;
        std::copy(elements_, elements_ + count_, fresh);
        delete[] elements_;
        elements_ = fresh;
        capacity_ = grown;
        return true;
    }

    T* elements_ = nullptr;
    Int64 count_ = 0;
    Int64 capacity_ = 0;
};

namespace testing {
// Makes every growth of a layer array fail while set.
void failLayerArrayGrowth(bool fail);
} // namespace testing

} // namespace nightdust
