#pragma once

#include "render/render_layer.h"
#include "render/star_field/pass_plan.h"

#include <atomic>

namespace nightdust {

// The sum of every density pass of a star-field layer, flat or on the sphere: `pass(zoom, offset,
// lastPass, block)` gives one pass's colour, with its stored block from `blocks` (null when the layer
// has none). A layer with more passes than are planned goes through them as they come, without blocks.
// An empty last pass adds an exact 0, which leaves the sum as it is (it is never -0). Such a layer's
// passes can be millions: when the host sets `cancelled`, the loop gives up (the sample is thrown away).
template <typename Block, typename Pass>
inline Color sumOfPasses(const RenderLayer& L, const Block* blocks, const std::atomic<bool>* cancelled,
                         Pass&& pass) {
    const LayerPlan& plan = L.plan;
    Color sum;
    const auto add = [&](double zoom, double offset, bool lastPass, const Block* block) {
        const Color c = pass(zoom, offset, lastPass, block);
        sum = Color{sum.r + c.r, sum.g + c.g, sum.b + c.b};
    };
    const Int32 count = plan.passCount;
    if (count <= PLANNED_PASSES) {
        for (Int32 k = 0; k < plan.plannedPassesRun; ++k)
            add(plan.passZoom[k], plan.passOffset[k], k == count - 1, blocks ? &blocks[k] : nullptr);
    } else {
        forEachStarFieldPassWhile(L.settings, [&](double, double zoom, double offset, bool lastPass) {
            if (!(lastPass && plan.skipLastPass))
                add(zoom, offset, lastPass, nullptr);
            return !(cancelled && cancelled->load(std::memory_order_relaxed));
        });
    }
    return sum;
}

} // namespace nightdust
