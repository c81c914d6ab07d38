#pragma once

#include "nightdust_ids.h"

#include <algorithm>
#include <limits>

namespace nightdust {

// The last extra layer whose id block (up to 30100 + b) still fits in a 32-bit id. A stored count
// beyond it cannot be addressed, so no id of a layer past it is ever formed.
inline constexpr Int32 LAST_ADDRESSABLE_EXTRA_LAYER =
    (std::numeric_limits<Int32>::max() - (EXTRA_LAYER_BASE + EXTRA_LAYER_STRIDE - 1)) / EXTRA_LAYER_STRIDE +
    1;

// How many of a stored count's extra layers exist: none for a count below 1.
constexpr Int32 addressableExtraLayers(Int32 count) {
    return std::clamp(count, Int32{0}, LAST_ADDRESSABLE_EXTRA_LAYER);
}

static_assert(host::Int64{EXTRA_LAYER_BASE} + EXTRA_LAYER_STRIDE * host::Int64{LAST_ADDRESSABLE_EXTRA_LAYER} -
                      1 <=
                  std::numeric_limits<Int32>::max() &&
              host::Int64{EXTRA_LAYER_BASE} +
                      EXTRA_LAYER_STRIDE * host::Int64{LAST_ADDRESSABLE_EXTRA_LAYER + 1} - 1 >
                  std::numeric_limits<Int32>::max());

} // namespace nightdust
