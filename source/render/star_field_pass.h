#pragma once

#include "render_snapshot.h"
#include "star_field_passes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace nightdust {

// The sample path of a star-field layer, inline where most samples go: the passes, the look-up of the
// sample's stored cells and the samples that no star lights. The star loops are in star_field.cpp.

// clamp(sum, 0, 1) × brightness, channel by channel: what a pass gives for the sum of its stars.
inline Color finishedPass(Color sum, double brightness) {
    const auto clampUnit = [](double x) { return std::min(1.0, std::max(0.0, x)); };
    return Color{clampUnit(sum.r) * brightness, clampUnit(sum.g) * brightness, clampUnit(sum.b) * brightness};
}

// A pass at the pass point whose cell is (c0, r0) and whose place from the cell's centre is (fx, fy):
// without the layer's colour gradient, with its cells worked out, or with the stored cells around
// `centre` (an index in the snapshot's cell store, rows `stride` cells apart).
Color passWithoutGradient(const LayerRecord& layer, double c0, double r0, double threshold);
Color computedPass(const LayerRecord& layer, double c0, double r0, double fx, double fy, double threshold);
Color storedPass(const RenderSnapshot& snapshot, const LayerRecord& layer, std::size_t centre,
                 std::size_t stride, double fx, double fy, double threshold);

// The index in the cell store of the stored cell (c0, r0) of the block, or -1 when the block does not
// hold it and all its neighbours.
inline std::ptrdiff_t storedCentre(const CellBlock& block, double c0, double r0) {
    const double column = c0 - block.firstColumn;
    const double row = r0 - block.firstRow;
    if (!(column >= 1.0 && column <= block.columns - 2.0 && row >= 1.0 && row <= block.rows - 2.0))
        return -1;
    // Both are whole numbers of at most 2^31 here: the signed conversion is the one instruction.
    return static_cast<std::ptrdiff_t>(block.start) +
           static_cast<std::ptrdiff_t>(row) * static_cast<std::ptrdiff_t>(block.columns) +
           static_cast<std::ptrdiff_t>(column);
}

// One pass at the pass point (px, py) (its third component takes no part), with the pass's stored
// cells when it has any.
inline Color starFieldPass(const RenderSnapshot& snapshot, const LayerRecord& L, double px, double py,
                           bool lastPass, const CellBlock* block) {
    const double c0 = std::floor(px);
    const double r0 = std::floor(py);
    const double fx = (px - c0) - 0.5;
    const double fy = (py - r0) - 0.5;
    const double threshold = lastPass ? L.plan.lastPassThreshold : 0.0;
    if (!L.gradientReady)
        return passWithoutGradient(L, c0, r0, threshold);
    if (block && block->columns > 0) {
        const std::ptrdiff_t centre = storedCentre(*block, c0, r0);
        if (centre >= 0) {
            // Most samples lie where no star of a layer that culls by reach can light them.
            if (L.plan.cullByReach) {
                const LitArea& lit = snapshot.litAreas[static_cast<std::size_t>(centre)];
                if (!lit.own.holds(fx, fy) && !lit.neighbours.holds(fx, fy))
                    return L.plan.emptyPassColor;
            }
            return storedPass(snapshot, L, static_cast<std::size_t>(centre),
                              static_cast<std::size_t>(block->columns), fx, fy, threshold);
        }
    }
    return computedPass(L, c0, r0, fx, fy, threshold);
}

// The sum of every density pass of star-field layer `layer` at the centred point ((u - 0.5) aspect,
// -(v - 0.5), w): each pass at the point zoomed and offset by its own amounts.
inline Color starFieldLayerSum(const RenderSnapshot& snapshot, Int32 layer, Vector3 centred) {
    const LayerRecord& L = snapshot.layers[layer];
    const LayerPlan& plan = L.plan;
    Color sum;
    const auto addPass = [&](double zoom, double offset, bool lastPass, const CellBlock* block) {
        // The pass point is (Z x' + o, Z y' + o, Z z' + o); its third component takes no part.
        const Color c =
            starFieldPass(snapshot, L, zoom * centred.x + offset, zoom * centred.y + offset, lastPass, block);
        sum = Color{sum.r + c.r, sum.g + c.g, sum.b + c.b};
    };
    // An empty last pass adds an exact 0, which leaves the sum as it is (it is never -0).
    const Int32 count = plan.passCount;
    if (count <= PLANNED_PASSES) {
        for (Int32 k = 0; k < plan.plannedPassesRun; ++k)
            addPass(plan.passZoom[k], plan.passOffset[k], k == count - 1, &plan.cellBlocks[k]);
    } else {
        forEachStarFieldPass(L, [&](double, double zoom, double offset, bool lastPass) {
            if (!(lastPass && plan.skipLastPass))
                addPass(zoom, offset, lastPass, nullptr);
        });
    }
    return sum;
}

} // namespace nightdust
