#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The colour of single-star layer `layer` at `point` ((u - 0.5) * aspect, -(v - 0.5), w). `inCore` is
// set on every call: true when the point lies in the star's core, whose colour covers what lies
// beneath.
Color calcSingleStar(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool& inCore);

// The colour a single star of intensity `intensity` gives: each channel of the star's colour dimmed by
// the intensity but never brighter than the channel itself, times the layer's brightness.
Color singleStarLight(const RenderLayer& layer, double intensity);

} // namespace nightdust
