#pragma once

#include "render/render_snapshot.h"
#include "render/star_field/lane_passes.h"
#include "render/star_field/pass_sampling.h"
#include "render/star_field/sum_of_passes.h"

namespace nightdust {

// The sample path of a star-field layer, inline where most samples go: the layer's passes, each with
// its stored cells when it has any.

// The sum of every density pass of star-field layer `layer` at the centred point ((u - 0.5) aspect,
// -(v - 0.5), w): each pass at the point zoomed and offset by its own amounts.
inline Color starFieldLayerSum(const RenderSnapshot& snapshot, Int32 layer, Vector3 centred) {
    const RenderLayer L = snapshot.layer(layer);
    // Stars that reach every sample are worked out several at once where the processor can.
    const auto lane = static_cast<std::size_t>(layer);
    // A layer of more passes than are planned has no lane passes.
    if (snapshot.starLanes && snapshot.laneLayers[lane].passes > 0)
        return laneLayerSum(snapshot.cells, snapshot.cells.blocksOf(layer), snapshot.starLanes,
                            snapshot.laneLayers[lane], L, centred);
    return sumOfPasses(L, snapshot.cells.blocksOf(layer), snapshot.cancelled,
                       [&](double zoom, double offset, bool lastPass, const CellBlock* block) {
                           // The pass point is (Z x' + o, Z y' + o, Z z' + o); its third component takes
                           // no part.
                           return starFieldPass(snapshot.cells, L, zoom * centred.x + offset,
                                                zoom * centred.y + offset, lastPass, block);
                       });
}

} // namespace nightdust
