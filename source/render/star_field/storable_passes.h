#pragma once

#include "layer_kind_table.h"
#include "render/render_snapshot.h"

#include <algorithm>

namespace nightdust {

// Calls visit(layer, k) for each pass whose cells render start may store, flat or on the sphere: each
// planned pass of each used star-field layer, but a last pass the plan skips. A layer whose gradient
// failed turns black as soon as it finds a star: it takes the direct road.
template <typename Visit> void forEachStorablePass(const RenderSnapshot& snapshot, Visit&& visit) {
    for (Int32 i = 0; i < snapshot.layerCount(); ++i) {
        const LayerSettings& layer = snapshot.settings[i];
        const LayerPlan& plan = snapshot.plans[i];
        if (!layer.use || !drawsStars(layer.mode) || !snapshot.owned[i].gradientReady)
            continue;
        const Int32 passes = std::min(plan.passCount, PLANNED_PASSES);
        for (Int32 k = 0; k < passes; ++k)
            if (!(k == plan.passCount - 1 && plan.skipLastPass))
                visit(i, k);
    }
}

} // namespace nightdust
