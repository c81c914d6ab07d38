#pragma once

#include "render/render_layer.h"
#include "render/star_field/cell_store.h"
#include "render/star_field/lanes/star_lanes.h"

#include <vector>

namespace nightdust {

struct RenderSnapshot;

// What the star kernels know of each layer of a planned snapshot whose cell store is built, one entry
// a layer: a layer whose stars all reach the sample (one that does not cull by reach, with its colour
// gradient and stored cells) has passes, any other none. Empty when the memory cannot be had.
std::vector<lanes::LaneLayer> buildLaneLayers(const RenderSnapshot& snapshot);

// The sum of the planned passes of such a layer at the centred point, in pass order: the passes whose
// cells are stored worked out together by `kernel`, the others one by one. The same bits as pass after
// pass.
Color laneLayerSum(const StarCellStore& store, const CellBlock* blocks, lanes::StarLaneKernel kernel,
                   const lanes::LaneLayer& lanes, const RenderLayer& layer, Vector3 centred);

// The same for `samples` samples at once (1 to lanes::GROUP_SIZE), into sums[s]: each has the bits
// laneLayerSum gives it. `shared` is this layer's, kept from the group before (or never filled).
void laneLayerSums(const StarCellStore& store, const CellBlock* blocks, lanes::StarLaneKernel kernel,
                   const lanes::LaneLayer& lanes, const RenderLayer& layer, const Vector3* centred,
                   int samples, lanes::SharedCells& shared, Color* sums);

} // namespace nightdust
