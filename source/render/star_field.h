#pragma once

#include "render_snapshot.h"

namespace nightdust {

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
