#pragma once

#include "render/render_snapshot.h"
#include "render/star_field/pass_sampling.h"

namespace nightdust {

// The sums of a star-field layer that culls by reach at a group of neighbouring samples (1 to 4):
// each sample's passes, as starFieldLayerSum gives them. A pass whose cell is the same for every sample
// of the group (most of them: a pixel's sub-samples) finds the cell's place, whether its cells are
// filled and its lit area once for the group; each sample then looks whether it lies in that area.
// For a layer of at most PLANNED_PASSES passes (one that culls by reach has its gradient ready).
inline void culledLayerSums(const RenderSnapshot& snapshot, Int32 layer, const Vector3* centred, int samples,
                            Color* sums) {
    constexpr int MAX_SAMPLES = 4;
    const RenderLayer L = snapshot.layer(layer);
    const StarCellStore& store = snapshot.cells;
    const CellBlock* blocks = store.blocksOf(layer);
    const LayerPlan& plan = L.plan;
    for (int s = 0; s < samples; ++s)
        sums[s] = Color{};
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k) {
        const double zoom = plan.passZoom[k];
        const double offset = plan.passOffset[k];
        const bool lastPass = k == plan.passCount - 1;
        const CellBlock* block = blocks ? &blocks[k] : nullptr;
        double c0[MAX_SAMPLES], r0[MAX_SAMPLES], fx[MAX_SAMPLES], fy[MAX_SAMPLES];
        bool sameCell = true;
        for (int s = 0; s < samples; ++s) {
            // The pass point is (Z x' + o, Z y' + o, Z z' + o); its third component takes no part.
            const double px = zoom * centred[s].x + offset;
            const double py = zoom * centred[s].y + offset;
            c0[s] = std::floor(px);
            r0[s] = std::floor(py);
            fx[s] = (px - c0[s]) - 0.5;
            fy[s] = (py - r0[s]) - 0.5;
            sameCell = sameCell && c0[s] == c0[0] && r0[s] == r0[0];
        }
        const double threshold = lastPass ? plan.lastPassThreshold : 0.0;
        const auto add = [&](int s, Color c) {
            sums[s] = Color{sums[s].r + c.r, sums[s].g + c.g, sums[s].b + c.b};
        };
        int first = 0; // the first sample still to do one by one
        if (sameCell && block && block->columns > 0) {
            const std::ptrdiff_t centre = storedCentre(*block, c0[0], r0[0]);
            if (centre >= 0) {
                // A filled cell stays filled: one look serves the group. One that is not yet filled is
                // counted once for each sample, as the samples one by one count it.
                if (cellsAroundReady(store, L, *block, c0[0] - block->firstColumn, r0[0] - block->firstRow)) {
                    for (int s = 0; s < samples; ++s)
                        add(s, storedCellPass(store, L, *block, centre, fx[s], fy[s], threshold));
                    continue;
                }
                add(0, computedPass(L, c0[0], r0[0], fx[0], fy[0], threshold));
                first = 1;
            }
        }
        for (int s = first; s < samples; ++s)
            add(s, starFieldPass(store, L, zoom * centred[s].x + offset, zoom * centred[s].y + offset,
                                 lastPass, block));
    }
}

} // namespace nightdust
