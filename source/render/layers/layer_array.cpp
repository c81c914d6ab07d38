/*
 * Works out the capacities layer arrays grow to and holds the process-wide switch that makes their
 * growth fail.
 */
#include "render/layers/layer_array.h"

#include <atomic>

namespace nightdust {

namespace {
std::atomic<bool> growthFailing{false};
} // namespace

Int64 layerarray::grownCapacity(Int64 capacity, Int64 needed, Int64 maxCount) {
    // Subtracting from maxCount keeps the check itself from overflowing.
    if (capacity < 0 || needed < 1 || capacity > maxCount - needed)
        return 0;
    // Capacity 32 with one more gives 33 * 3 / 2 = 49, rounded up to 64.
    Int64 grown = capacity == 0 ? needed : ((capacity + needed) * 3) / 2;
    if (grown % 16 != 0)
        grown += 16 - grown % 16;
    if (grown == 0)
        grown = 16;
    return grown <= maxCount ? grown : 0;
}

bool layerarray::growthFails() {
    return growthFailing.load(std::memory_order_relaxed);
}

namespace testing {
void failLayerArrayGrowth(bool fail) {
    growthFailing.store(fail, std::memory_order_relaxed);
}
} // namespace testing

} // namespace nightdust
