#include "star_cells.h"

#include "cell_hash.h"
#include "nightdust_ids.h"
#include "render_snapshot.h"
#include "star_color.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace nightdust {

namespace {

// Columns and rows beyond this size do not take part: their sums with small steps stay exact.
constexpr double LARGEST_STORED_INDEX = 1099511627776.0; // 2^40

// The block of cells a pass with this zoom and offset reaches from samples (u, v) in [0, 1]². The
// pass point Z ((u - 0.5) aspect) + o is monotonic in u (and alike in v), rounding included, so its
// cell lies between the cells of the square's edges; the neighbours add one on each side.
CellBlock blockFor(double zoom, double offset, double aspect) {
    const double x0 = zoom * ((0.0 - 0.5) * aspect) + offset;
    const double x1 = zoom * ((1.0 - 0.5) * aspect) + offset;
    const double y0 = zoom * -(0.0 - 0.5) + offset;
    const double y1 = zoom * -(1.0 - 0.5) + offset;
    const double firstColumn = std::floor(std::min(x0, x1)) - 1.0;
    const double lastColumn = std::floor(std::max(x0, x1)) + 1.0;
    const double firstRow = std::floor(std::min(y0, y1)) - 1.0;
    const double lastRow = std::floor(std::max(y0, y1)) + 1.0;
    const auto storable = [](double index) { return std::fabs(index) <= LARGEST_STORED_INDEX; };
    // NaN fails these tests too.
    if (!storable(firstColumn) || !storable(lastColumn) || !storable(firstRow) || !storable(lastRow))
        return CellBlock{};
    const double columns = lastColumn - firstColumn + 1.0;
    const double rows = lastRow - firstRow + 1.0;
    if (!(columns * rows <= static_cast<double>(MAX_STORED_CELLS)))
        return CellBlock{};
    return CellBlock{firstColumn, firstRow, static_cast<Int32>(columns), static_cast<Int32>(rows), 0};
}

void fillBlock(const LayerRecord& layer, const CellBlock& block, StarCell* cells) {
    for (Int32 r = 0; r < block.rows; ++r)
        for (Int32 c = 0; c < block.columns; ++c)
            *cells++ = starCellAt(layer, block.firstColumn + c, block.firstRow + r);
}

} // namespace

StarCell starCellAt(const LayerRecord& layer, double column, double row) {
    StarCell cell;
    const double seed = layer.seed;
    cell.hash = cellHash(columnTerm(column, seed), rowTerm(row, seed), seed);
    cell.placeX = starPlaceX(cell.hash);
    cell.placeY = starPlaceY(cell.hash);
    cell.size = starSize(layer, cell.hash);
    cell.flareWeight = starFlareWeight(layer, cell.size);
    cell.color = starColor(layer, starGradientPosition(layer, cell.hash, cell.size));
    return cell;
}

void buildCellBlocks(RenderSnapshot& snapshot) {
    snapshot.starCells.clear();
    std::size_t total = 0;
    for (LayerRecord& layer : snapshot.layers) {
        LayerPlan& plan = layer.plan;
        plan.cellBlocks = {};
        // A layer whose gradient failed turns black as soon as it finds a star: it takes the direct road.
        if (!layer.use || layer.mode != MODE_STAR_FIELD || !layer.gradientReady)
            continue;
        const Int32 passes = std::min(plan.passCount, PLANNED_PASSES);
        for (Int32 k = 0; k < passes; ++k) {
            if (k == plan.passCount - 1 && plan.skipLastPass)
                continue;
            CellBlock block = blockFor(plan.passZoom[k], plan.passOffset[k], snapshot.aspect);
            const std::size_t size =
                static_cast<std::size_t>(block.columns) * static_cast<std::size_t>(block.rows);
            if (size == 0 || total + size > MAX_STORED_CELLS)
                continue;
            block.start = total;
            total += size;
            plan.cellBlocks[k] = block;
        }
    }
    try {
        snapshot.starCells.resize(total);
    } catch (const std::bad_alloc&) {
        // Without the store every pass works its cells out as it goes.
        for (LayerRecord& layer : snapshot.layers)
            layer.plan.cellBlocks = {};
        return;
    }
    for (const LayerRecord& layer : snapshot.layers)
        for (const CellBlock& block : layer.plan.cellBlocks)
            if (block.columns > 0)
                fillBlock(layer, block, snapshot.starCells.data() + block.start);
}

} // namespace nightdust
