#include "render/star_field/cell_store.h"

#include "nightdust_ids.h"
#include "render/render_snapshot.h"
#include "render/star_field/cell_hash.h"
#include "render/star_field/storable_passes.h"
#include "render/star_light/star_color.h"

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
    CellBlock block{firstColumn, firstRow, static_cast<Int32>(columns), static_cast<Int32>(rows), 0};
    block.lastInnerColumn = block.columns - 2.0;
    block.lastInnerRow = block.rows - 2.0;
    return block;
}

// A star's light reaches no further than the layer's reach; the margin covers the rounding of the
// sample's offset from it, (fx - j) - (D - 0.5), which is far below it for places within a few cells.
constexpr double LIT_MARGIN = 1e-9;

// The rows [firstRow, endRow) and columns [firstColumn, endColumn) of a block.
struct Tile {
    Int32 firstRow, endRow, firstColumn, endColumn;
    bool holds(Int32 r, Int32 c) const {
        return r >= firstRow && r < endRow && c >= firstColumn && c < endColumn;
    }
};

// Fills the cells of a tile of the block and, for a layer that culls by reach, their lit areas. The
// cells beside the tile that a lit area reads are read where `filled(row, column)` says their tile is
// filled and worked out on the spot elsewhere (the same values), so that a tile never waits on another.
template <typename Filled>
void fillTile(const RenderLayer& layer, const CellBlock& block, const Tile& tile, StarCell* cells,
              LitArea* areas, Filled&& filled) {
    const std::size_t stride = static_cast<std::size_t>(block.columns);
    const auto at = [stride](Int32 r, Int32 c) {
        return static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c);
    };
    for (Int32 r = tile.firstRow; r < tile.endRow; ++r)
        for (Int32 c = tile.firstColumn; c < tile.endColumn; ++c)
            new (&cells[at(r, c)]) StarCell(starCellAt(layer, block.firstColumn + c, block.firstRow + r));
    if (!layer.plan.cullByReach)
        return;
    const auto cellAt = [&](Int32 r, Int32 c) {
        return tile.holds(r, c) || filled(r, c)
                   ? cells[at(r, c)]
                   : starCellAt(layer, block.firstColumn + c, block.firstRow + r);
    };
    const double extent = layer.plan.reach + LIT_MARGIN;
    // Cells on the block's edge have no lit area: no sample's centre cell is one of them.
    for (Int32 r = std::max(tile.firstRow, 1); r < std::min(tile.endRow, block.rows - 1); ++r) {
        for (Int32 c = std::max(tile.firstColumn, 1); c < std::min(tile.endColumn, block.columns - 1); ++c) {
            LitArea area;
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j) {
                    const StarCell star = cellAt(r + i, c + j);
                    // A star is there on some pass only if its hash exceeds 0 (NaN never does).
                    if (!(star.hash > 0.0))
                        continue;
                    addToBox(i == 0 && j == 0 ? area.own : area.neighbours, j + star.placeX, i + star.placeY,
                             extent, extent);
                }
            }
            new (&areas[at(r, c)]) LitArea(area);
        }
    }
}

Int32 tileRows(const CellBlock& block) {
    return (block.rows + TILE_ROWS - 1) / TILE_ROWS;
}

Int32 tileColumns(const CellBlock& block) {
    return (block.columns + TILE_COLUMNS - 1) / TILE_COLUMNS;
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

namespace {

std::size_t tileIndex(const CellBlock& block, Int32 tileRow, Int32 tileColumn) {
    return block.firstTile + static_cast<std::size_t>(tileRow) * static_cast<std::size_t>(block.tilesAcross) +
           static_cast<std::size_t>(tileColumn);
}

} // namespace

void fillTilesAround(const StarCellStore& store, const RenderLayer& layer, const CellBlock& block,
                     Int32 column, Int32 row) {
    const auto filled = [&](Int32 r, Int32 c) {
        return store.tiles.filled(tileIndex(block, r / TILE_ROWS, c / TILE_COLUMNS));
    };
    const Int32 tileRow = row / TILE_ROWS, tileColumn = column / TILE_COLUMNS;
    for (Int32 tr = std::max(tileRow - 1, 0); tr <= std::min(tileRow + 1, tileRows(block) - 1); ++tr)
        for (Int32 tc = std::max(tileColumn - 1, 0); tc <= std::min(tileColumn + 1, block.tilesAcross - 1);
             ++tc)
            store.tiles.ensure(tileIndex(block, tr, tc), [&] {
                const Tile tile{tr * TILE_ROWS, std::min(block.rows, (tr + 1) * TILE_ROWS), tc * TILE_COLUMNS,
                                std::min(block.columns, (tc + 1) * TILE_COLUMNS)};
                fillTile(layer, block, tile, store.cells.data() + block.start,
                         layer.plan.cullByReach ? store.litAreas.data() + block.start : nullptr, filled);
            });
    store.tiles.markAroundFilled(tileIndex(block, tileRow, tileColumn));
}

bool countedCellsAround(const StarCellStore& store, const RenderLayer& layer, const CellBlock& block,
                        Int32 column, Int32 row) {
    const Int32 tileRow = row / TILE_ROWS, tileColumn = column / TILE_COLUMNS;
    if (store.tiles.countSample(tileIndex(block, tileRow, tileColumn)) + 1 >= DENSE_TILE_SAMPLES) {
        fillTilesAround(store, layer, block, column, row);
        return true;
    }
    // A sparse render: the cells it reads may be filled by samples nearby.
    for (Int32 tr = (row - 1) / TILE_ROWS; tr <= (row + 1) / TILE_ROWS; ++tr)
        for (Int32 tc = (column - 1) / TILE_COLUMNS; tc <= (column + 1) / TILE_COLUMNS; ++tc)
            if (!store.tiles.filled(tileIndex(block, tr, tc)))
                return false;
    return true;
}

StarCellStore buildCellStore(const RenderSnapshot& snapshot) {
    StarCellStore store;
    const Int32 layerCount = snapshot.layerCount();
    std::size_t total = 0, tiles = 0;
    bool culled = false;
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
            block.firstTile = tiles;
            block.tilesAcross = tileColumns(block);
            total += size;
            tiles += static_cast<std::size_t>(tileRows(block)) * static_cast<std::size_t>(tileColumns(block));
            culled = culled || plan.cullByReach;
            store.blocks[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = block;
        });
        // Taken, not written: the tiles are filled as samples need them.
        store.cells = UnwrittenArray<StarCell>(total);
        store.litAreas = UnwrittenArray<LitArea>(culled ? total : 0);
        store.tiles = TileStates(tiles);
    } catch (const std::bad_alloc&) {
        // Without the store every pass works its cells out as it goes.
        return StarCellStore{};
    }
    return store;
}

} // namespace nightdust
