#pragma once

#include "render/render_snapshot.h"

#include <bit>
#include <cstdint>

namespace nightdust::sampling {

// The background's colour at `position` along v.
inline Color backgroundAt(const RenderSnapshot& snapshot, double position) {
    const host::GradientEnds& ends = snapshot.backgroundEnds;
    if (position <= ends.lowEnd)
        return ends.low;
    if (position >= ends.highEnd)
        return ends.high;
    return host::calcGradientPixel(snapshot.backgroundData, position);
}

inline bool isPositiveZero(double x) {
    return std::bit_cast<std::uint64_t>(x) == 0;
}

} // namespace nightdust::sampling
