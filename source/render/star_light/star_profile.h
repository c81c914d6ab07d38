#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The brightness of one star of layer `layer` at `offset` from its centre, in the star's unit space
// (core radius 0.025): core disc, glow halo, flares and, for single stars, sunspots. `inCore` is set on
// every call. The result is at least 0 and unbounded towards the centre.
double calcStarProfile(const RenderSnapshot& snapshot, Vector3 offset, double flareWeight, Int32 layer,
                       bool& inCore);

} // namespace nightdust
