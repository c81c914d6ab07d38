/*
 * Stores layer records in one heap block that is replaced by a larger one when full. An append
 * into a full array asks for room for one more record, and the new capacity is worked out before
 * anything is allocated. Each failure returns before the members change, so the old records stay
 * usable.
 */
#include "layer_record_array.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>

namespace nightdust {

namespace {

std::atomic<bool> growthFails{false};

// The largest element count whose storage size still fits in a size_t.
constexpr Int64 MAX_RECORDS = static_cast<Int64>(
    std::min<std::size_t>(std::numeric_limits<std::size_t>::max() / sizeof(LayerRecord),
                          static_cast<std::size_t>(std::numeric_limits<Int64>::max() / 4)));

} // namespace

LayerRecordArray::~LayerRecordArray() {
    delete[] records_;
}

Int64 LayerRecordArray::grownCapacity(Int64 capacity, Int64 needed) {
    // Keeps the arithmetic below in range: the sum stays within MAX_RECORDS, at most a quarter of
    // the Int64 range, so tripling it cannot overflow.
    if (capacity < 0 || needed < 1 || capacity > MAX_RECORDS - needed)
        return 0;
    // Half as much again, then up to a multiple of 16: capacity 16 needing 1 gives 17 * 3 / 2 =
    // 25, hence 32.
    Int64 grown = capacity == 0 ? needed : ((capacity + needed) * 3) / 2;
    if (grown % 16 != 0)
        grown += 16 - grown % 16;
    if (grown == 0)
        grown = 16;
    return grown <= MAX_RECORDS ? grown : 0;
}

bool LayerRecordArray::grow(Int64 needed) {
    if (growthFails.load(std::memory_order_relaxed))
        return false;
    const Int64 grown = grownCapacity(capacity_, needed);
    if (grown == 0)
        return false;
    LayerRecord* fresh = new (std::nothrow) LayerRecord[static_cast<std::size_t>(grown)];
    if (!fresh)
        return false;
    std::copy(records_, records_ + count_, fresh);
    // Only after the copy may the old block go; pointers and references into it dangle from here
    // on.
    delete[] records_;
    records_ = fresh;
    capacity_ = grown;
    return true;
}

bool LayerRecordArray::append(const LayerRecord& record) {
    if (count_ >= capacity_ && !grow(1))
        return false;
    records_[count_] = record;
    ++count_;
    return true;
}

namespace testing {
void failLayerArrayGrowth(bool fail) {
    growthFails.store(fail, std::memory_order_relaxed);
}
} // namespace testing

} // namespace nightdust
