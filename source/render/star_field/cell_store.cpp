#include "render/star_field/cell_store.h"

#include "nightdust_ids.h"
#include "render/render_snapshot.h"
#include "render/star_color.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/storable_passes.h"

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

void fillBlock(const RenderLayer& layer, const CellBlock& block, StarCell* cells) {
    for (Int32 r = 0; r < block.rows; ++r)
        for (Int32 c = 0; c < block.columns; ++c)
            *cells++ = starCellAt(layer, block.firstColumn + c, block.firstRow + r);
}

// A star's light reaches no further than the layer's reach; the margin covers the rounding of the
// sample's offset from it, (fx - j) - (D - 0.5), which is far below it for places within a few cells.
constexpr double LIT_MARGIN = 1e-9;

void fillLitAreas(const CellBlock& block, const StarCell* cells, double reach, LitArea* areas) {
    const double extent = reach + LIT_MARGIN;
    const std::size_t stride = static_cast<std::size_t>(block.columns);
    for (Int32 r = 1; r + 1 < block.rows; ++r) {
        for (Int32 c = 1; c + 1 < block.columns; ++c) {
            LitArea area;
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j) {
                    const StarCell& star =
                        cells[static_cast<std::size_t>(r + i) * stride + static_cast<std::size_t>(c + j)];
                    // A star is there on some pass only if its hash exceeds 0 (NaN never does).
                    if (!(star.hash > 0.0))
                        continue;
                    addToBox(i == 0 && j == 0 ? area.own : area.neighbours, j + star.placeX, i + star.placeY,
                             extent, extent);
                }
            }
            areas[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)] = area;
        }
    }
}

} // namespace

StarCell starCellAt(const RenderLayer& layer, double column, double row) {
    StarCell cell;
    const double seed = layer.settings.seed;
    cell.hash = cellHash(columnTerm(column, seed), rowTerm(row, seed), seed);
    cell.placeX = starPlaceX(cell.hash);
    cell.placeY = starPlaceY(cell.hash);
    cell.size = starSize(layer, cell.hash);
    cell.flareWeight = starFlareWeight(layer, cell.size);
    cell.color = starColor(layer, starGradientPosition(layer, cell.hash, cell.size));
    return cell;
}

StarCellStore buildCellStore(const RenderSnapshot& snapshot) {
    StarCellStore store;
    const Int32 layerCount = snapshot.layerCount();
    std::size_t total = 0;
    try {
        store.blocks.resize(static_cast<std::size_t>(layerCount));
        forEachStorablePass(snapshot, [&](Int32 i, Int32 k) {
            const LayerPlan& plan = snapshot.plans[i];
            CellBlock block = blockFor(plan.passZoom[k], plan.passOffset[k], snapshot.aspect);
            const std::size_t size =
                static_cast<std::size_t>(block.columns) * static_cast<std::size_t>(block.rows);
            if (size == 0 || total + size > MAX_STORED_CELLS)
                return;
            block.start = total;
            total += size;
            store.blocks[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = block;
        });
        store.cells.resize(total);
        store.litAreas.resize(total);
    } catch (const std::bad_alloc&) {
        // Without the store every pass works its cells out as it goes.
        return StarCellStore{};
    }
    for (Int32 i = 0; i < layerCount; ++i) {
        const RenderLayer layer = snapshot.layer(i);
        for (const CellBlock& block : store.blocks[static_cast<std::size_t>(i)]) {
            if (block.columns == 0)
                continue;
            fillBlock(layer, block, store.cells.data() + block.start);
            if (layer.plan.cullByReach)
                fillLitAreas(block, store.cells.data() + block.start, layer.plan.reach,
                             store.litAreas.data() + block.start);
        }
    }
    return store;
}

} // namespace nightdust
