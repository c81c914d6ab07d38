#pragma once

#include "render/render_snapshot.h"

namespace nightdust {

// The colour of single-star layer `layer` at `point` ((u - 0.5) * aspect, -(v - 0.5), w). `inCore` is
// set on every call: true when the point lies in the star's core, whose colour covers what lies
// beneath.
Color calcSingleStar(const RenderSnapshot& snapshot, Vector3 point, Int32 layer, bool& inCore);

} // namespace nightdust
