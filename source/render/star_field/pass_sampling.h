#pragma once

#include "render/render_snapshot.h"
#include "render/star_field/pass_stars.h"

#include <cmath>
#include <cstddef>

namespace nightdust {

// One pass at a stored cell (`centre` in the store, of `block`) whose cells around are filled, at the
// place (fx, fy) in it.
inline Color storedCellPass(const StarCellStore& store, const RenderLayer& L, const CellBlock& block,
                            std::ptrdiff_t centre, double fx, double fy, double threshold) {
    // Most samples lie where no star of a layer that culls by reach can light them.
    if (L.plan.cullByReach) {
        const LitArea& lit = store.litAreas[static_cast<std::size_t>(centre)];
        if (!(lit.own.holds(fx, fy) | lit.neighbours.holds(fx, fy)))
            return L.plan.emptyPassColor;
    }
    return storedPass(L, store.cells.data() + centre, static_cast<std::size_t>(block.columns), fx, fy,
                      threshold);
}

// One pass at the pass point (px, py) (its third component takes no part), with the pass's stored
// cells when it has any.
inline Color starFieldPass(const StarCellStore& store, const RenderLayer& L, double px, double py,
                           bool lastPass, const CellBlock* block) {
    const double c0 = std::floor(px);
    const double r0 = std::floor(py);
    const double fx = (px - c0) - 0.5;
    const double fy = (py - r0) - 0.5;
    const double threshold = lastPass ? L.plan.lastPassThreshold : 0.0;
    if (!L.owned.gradientReady)
        return passWithoutGradient(L, c0, r0, threshold);
    if (block && block->columns > 0) {
        const std::ptrdiff_t centre = storedCentre(*block, c0, r0);
        if (centre >= 0 && cellsAroundReady(store, L, *block, c0 - block->firstColumn, r0 - block->firstRow))
            return storedCellPass(store, L, *block, centre, fx, fy, threshold);
    }
    return computedPass(L, c0, r0, fx, fy, threshold);
}

// The colour of one density pass of star-field layer `layer` at `point` (in the pass's cell space; the
// third component is ignored): the stars of the point's own cell and its eight neighbours, summed,
// clamped to [0, 1] and scaled by the layer's brightness. `lastPass` thins the stars by the fractional
// part of the density.
Color calcStarField(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass);

// The same for a pass whose stored cells (when it has any) are `block`; a null block, or one that does
// not hold the point's cells, has the pass work them out.
Color calcStarFieldPass(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool lastPass,
                        const CellBlock* block);

} // namespace nightdust
