#include "render/star_field/lane_passes.h"

#include "nightdust_ids.h"
#include "render/render_snapshot.h"
#include "render/star_field/pass_stars.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace nightdust {

namespace {

// The kernels read a stored cell as CELL_VALUES doubles in the order of lanes::CellValue.
static_assert(sizeof(StarCell) == lanes::CELL_VALUES * sizeof(double));
static_assert(offsetof(StarCell, hash) == lanes::CELL_HASH * sizeof(double));
static_assert(offsetof(StarCell, placeX) == lanes::CELL_PLACE_X * sizeof(double));
static_assert(offsetof(StarCell, placeY) == lanes::CELL_PLACE_Y * sizeof(double));
static_assert(offsetof(StarCell, size) == lanes::CELL_SIZE * sizeof(double));
static_assert(offsetof(StarCell, flareWeight) == lanes::CELL_FLARE_WEIGHT * sizeof(double));
static_assert(offsetof(StarCell, color) + offsetof(Color, r) == lanes::CELL_RED * sizeof(double));
static_assert(offsetof(StarCell, color) + offsetof(Color, g) == lanes::CELL_GREEN * sizeof(double));
static_assert(offsetof(StarCell, color) + offsetof(Color, b) == lanes::CELL_BLUE * sizeof(double));

// A stored cell whose neighbours are stored too, filled now, or -1 when no block has one.
std::int64_t safeCell(const StarCellStore& store, const RenderLayer& L, const CellBlock* blocks,
                      Int32 passes) {
    for (Int32 k = 0; k < passes; ++k)
        if (blocks[k].columns >= 3 && blocks[k].rows >= 3) {
            fillTilesAround(store, L, blocks[k], 1, 1);
            return static_cast<std::int64_t>(blocks[k].start) + blocks[k].columns + 1;
        }
    return -1;
}

lanes::LaneLayer laneLayer(const StarCellStore& store, const RenderLayer& L, const CellBlock* blocks) {
    const LayerPlan& plan = L.plan;
    lanes::LaneLayer lanes;
    for (int k = 0; k < lanes::MAX_PASSES; ++k) {
        // Slots past the planned passes have no block.
        const bool planned = k < plan.plannedPassesRun;
        const CellBlock block = planned ? blocks[k] : CellBlock{};
        lanes.zoom[k] = planned ? plan.passZoom[k] : 0.0;
        lanes.offset[k] = planned ? plan.passOffset[k] : 0.0;
        lanes.threshold[k] = k == plan.passCount - 1 ? plan.lastPassThreshold : 0.0;
        lanes.firstColumn[k] = block.firstColumn;
        lanes.firstRow[k] = block.firstRow;
        lanes.columns[k] = block.columns;
        // A block without columns holds no cell: no column is at once at least 1 and at most -2.
        lanes.lastColumn[k] = block.lastInnerColumn;
        lanes.lastRow[k] = block.lastInnerRow;
        lanes.start[k] = static_cast<double>(block.start);
    }
    lanes.passes = plan.plannedPassesRun;
    lanes.safeCell = safeCell(store, L, blocks, plan.plannedPassesRun);
    lanes.stars = L.plan.stars;
    for (int g = 0; g < lanes::LANE_CAPACITY; ++g) {
        const int n = lanes.passes > 0 ? std::min(g / lanes.passes, 8) : 0;
        lanes.lanePass[g] = g - n * lanes.passes;
        lanes.laneColumn[g] = n % 3 - 1;
        lanes.laneRow[g] = n / 3 - 1;
    }
    return lanes;
}

} // namespace

std::vector<lanes::LaneLayer> buildLaneLayers(const RenderSnapshot& snapshot) try {
    std::vector<lanes::LaneLayer> layers(static_cast<std::size_t>(snapshot.layerCount()));
    for (Int32 i = 0; i < snapshot.layerCount(); ++i) {
        const RenderLayer L = snapshot.layer(i);
        const CellBlock* blocks = snapshot.cells.blocksOf(i);
        if (!blocks || L.plan.cullByReach || !L.owned.gradientReady || L.plan.passCount > PLANNED_PASSES)
            continue;
        lanes::LaneLayer lanes = laneLayer(snapshot.cells, L, blocks);
        if (lanes.safeCell >= 0)
            layers[static_cast<std::size_t>(i)] = lanes;
    }
    return layers;
} catch (const std::bad_alloc&) {
    // Without the memory every layer goes star by star.
    return {};
}

namespace {

// Whether the cells the kernel reads for the sample are all filled; where one is not (a sparse render)
// the sample works its passes out instead.
bool laneCellsReady(const StarCellStore& store, const CellBlock* blocks, const lanes::LaneLayer& lanes,
                    const RenderLayer& L, Vector3 centred) {
    bool ready = true;
    for (int k = 0; k < lanes.passes; ++k) {
        const double column = std::floor(lanes.zoom[k] * centred.x + lanes.offset[k]) - lanes.firstColumn[k];
        const double row = std::floor(lanes.zoom[k] * centred.y + lanes.offset[k]) - lanes.firstRow[k];
        if (column >= 1.0 && column <= lanes.lastColumn[k] && row >= 1.0 && row <= lanes.lastRow[k])
            ready = cellsAroundReady(store, L, blocks[k], column, row) && ready;
    }
    return ready;
}

// The passes in order, each from the kernel's answer where its cells were stored.
Color sumOfLanePasses(const lanes::LaneLayer& lanes, const lanes::PassColors& passes, const RenderLayer& L,
                      Vector3 centred) {
    Color sum;
    for (int k = 0; k < lanes.passes; ++k) {
        Color pass;
        if (passes.stored >> k & 1u) {
            pass = Color{passes.red[k], passes.green[k], passes.blue[k]};
        } else {
            // The pass point is (Z x' + o, Z y' + o, Z z' + o); its third component takes no part.
            const double px = lanes.zoom[k] * centred.x + lanes.offset[k];
            const double py = lanes.zoom[k] * centred.y + lanes.offset[k];
            const double c0 = std::floor(px);
            const double r0 = std::floor(py);
            pass = computedPass(L, c0, r0, (px - c0) - 0.5, (py - r0) - 0.5, lanes.threshold[k]);
        }
        sum = Color{sum.r + pass.r, sum.g + pass.g, sum.b + pass.b};
    }
    return sum;
}

} // namespace

void laneLayerSums(const StarCellStore& store, const CellBlock* blocks, lanes::StarLaneKernel kernel,
                   const lanes::LaneLayer& lanes, const RenderLayer& L, const Vector3* centred, int samples,
                   lanes::SharedCells& shared, Color* sums) {
    double x[lanes::GROUP_SIZE];
    double y[lanes::GROUP_SIZE];
    for (int s = 0; s < samples; ++s) {
        x[s] = centred[s].x;
        y[s] = centred[s].y;
    }
    const double* cells = &store.cells.data()->hash;
    lanes::PassColors passes[lanes::GROUP_SIZE];
    // Cells the group before read need no check; samples that read the first one's cells need none of
    // their own. Kept cells that are none (a sample's own call) cannot be the ones it reads: the check
    // comes first then, and the kernel works the points out once.
    lanes::KernelAnswer answer = lanes::KernelAnswer::CellsUnchecked;
    if (shared.filled)
        answer = kernel(lanes, x, y, samples, cells, false, shared, passes);
    bool firstChecked = false, firstReady = false;
    if (answer == lanes::KernelAnswer::CellsUnchecked) {
        firstChecked = true;
        firstReady = laneCellsReady(store, blocks, lanes, L, centred[0]);
        if (firstReady)
            answer = kernel(lanes, x, y, samples, cells, true, shared, passes);
    }
    if (answer != lanes::KernelAnswer::Done) {
        for (int s = 0; s < samples; ++s)
            if (s == 0 && firstChecked ? firstReady : laneCellsReady(store, blocks, lanes, L, centred[s]))
                kernel(lanes, x + s, y + s, 1, cells, true, shared, passes + s);
    }
    for (int s = 0; s < samples; ++s)
        sums[s] = sumOfLanePasses(lanes, passes[s], L, centred[s]);
}

Color laneLayerSum(const StarCellStore& store, const CellBlock* blocks, lanes::StarLaneKernel kernel,
                   const lanes::LaneLayer& lanes, const RenderLayer& L, Vector3 centred) {
    Color sum;
    lanes::SharedCells shared;
    laneLayerSums(store, blocks, kernel, lanes, L, &centred, 1, shared, &sum);
    return sum;
}

} // namespace nightdust
