#pragma once

#include "render/render_layer.h"
#include "render/star_field/cell_store.h"

#include <algorithm>
#include <cstddef>

namespace nightdust {

// The stars of one star-field pass around a sample: the loops over the sample's cell and its eight
// neighbours, summed and finished.

// clamp(sum, 0, 1) × brightness, channel by channel: what a pass gives for the sum of its stars.
inline Color finishedPass(Color sum, double brightness) {
    const auto clampUnit = [](double x) { return std::min(1.0, std::max(0.0, x)); };
    return Color{clampUnit(sum.r) * brightness, clampUnit(sum.g) * brightness, clampUnit(sum.b) * brightness};
}

// A pass at the pass point whose cell is (c0, r0) and whose place from the cell's centre is (fx, fy):
// without the layer's colour gradient, with its cells worked out, or with the stored cells around
// `centre` (the stored cell (c0, r0), rows `stride` cells apart).
Color passWithoutGradient(const RenderLayer& layer, double c0, double r0, double threshold);
Color computedPass(const RenderLayer& layer, double c0, double r0, double fx, double fy, double threshold);
Color storedPass(const RenderLayer& layer, const StarCell* centre, std::size_t stride, double fx, double fy,
                 double threshold);

} // namespace nightdust
