#pragma once

#include "render/render_layer.h"
#include "render/star_field/cell_store.h"
#include "render/star_field/lanes/star_lanes.h"

namespace nightdust {

// The planned passes of a star-field layer whose stars all reach the sample (one that does not cull by
// reach, with its colour gradient), summed in pass order: the stars of every pass whose cells are
// stored worked out together by `kernel`, the others one by one. The same bits as pass after pass.
Color laneLayerSum(const StarCellStore& store, lanes::StarLaneKernel kernel, const RenderLayer& layer,
                   Vector3 centred, const CellBlock* blocks);

} // namespace nightdust
