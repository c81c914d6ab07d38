#pragma once

#include "render/layers/layer_plan.h"
#include "render/render_layer.h"
#include "render/star_field/lit_area.h"
#include "render/star_field/unwritten_store.h"

#include <host/core/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nightdust {

using host::Color;
using host::Int32;

struct RenderSnapshot;

// One cell of a star-field layer's grid as render start works it out: everything about the cell's star
// that does not depend on the sample (nor on the pass: a cell is the same in every pass).
struct StarCell {
    double hash = 0.0;        // D: the star is there on a pass whose threshold D exceeds
    double placeX = 0.0;      // D - 0.5: the star's place from the cell's centre...
    double placeY = 0.0;      // ...and frac(10 D) - 0.5
    double size = 0.0;        // F
    double flareWeight = 0.0; // smoothstep(0.8, 0.9, (F scale) 0.25), 0 where no sample needs it
    Color color;              // the colour at its gradient position, hue shift applied
};

// The cells one pass's samples inside the texture's unit square can reach (their own cells and the
// neighbours), row by row from `start` in the render's cell store. Samples outside it, as a host that
// tiles the texture may take, work their cells out as they go.
struct CellBlock {
    double firstColumn = 0.0;
    double firstRow = 0.0;
    Int32 columns = 0; // 0: the pass has no block
    Int32 rows = 0;
    std::size_t start = 0;
    std::size_t firstTile = 0; // the index of its first tile in the store's tile states
    Int32 tilesAcross = 0;
    // columns - 2 and rows - 2: the last column and row whose neighbours the block holds.
    double lastInnerColumn = -2.0;
    double lastInnerRow = -2.0;
};

// The cells of a block are filled a tile at a time, the first time a sample needs one of them: this
// many rows of this many columns (a few pages of memory).
inline constexpr Int32 TILE_ROWS = 2;
inline constexpr Int32 TILE_COLUMNS = 32;

// The most cells a render keeps (64 bytes each); passes beyond it go without a block.
inline constexpr std::size_t MAX_STORED_CELLS = std::size_t{1} << 19;

// The star-field cells one render keeps: for each layer the block of each planned pass (none when the
// layer has no blocks), the cells, and beside each stored cell of a layer that culls by reach the part
// of it its stars can light. Render start lays it out; a block's cells are filled a tile at a time, the
// first time a sample needs them (fillCellsAround); render end empties it. Without it every pass works
// its cells out as it goes.
struct StarCellStore {
    std::vector<std::array<CellBlock, PLANNED_PASSES>> blocks; // one entry per layer, or none at all
    UnwrittenArray<StarCell> cells;
    UnwrittenArray<LitArea> litAreas;
    TileStates tiles;

    // The blocks of layer `layer`'s planned passes, or null when the store holds none for it.
    const CellBlock* blocksOf(Int32 layer) const {
        return static_cast<std::size_t>(layer) < blocks.size()
                   ? blocks[static_cast<std::size_t>(layer)].data()
                   : nullptr;
    }
};

// The index in the cell store of the stored cell (c0, r0) of the block, or -1 when the block does not
// hold it and all its neighbours.
inline std::ptrdiff_t storedCentre(const CellBlock& block, double c0, double r0) {
    const double column = c0 - block.firstColumn;
    const double row = r0 - block.firstRow;
    if (!(column >= 1.0 && column <= block.lastInnerColumn && row >= 1.0 && row <= block.lastInnerRow))
        return -1;
    // Both are whole numbers of at most 2^31 here: the signed conversion is the one instruction.
    return static_cast<std::ptrdiff_t>(block.start) +
           static_cast<std::ptrdiff_t>(row) * static_cast<std::ptrdiff_t>(block.columns) +
           static_cast<std::ptrdiff_t>(column);
}

// A tile's first samples work their cells out (the same values) unless the tiles they read are filled;
// this one finds the render dense there and fills every tile around. Filling them costs about what
// this many samples pay working their cells out.
inline constexpr std::uint32_t DENSE_TILE_SAMPLES = 16;

// Fills every tile a sample whose centre cell is (column, row) of the block may read, and marks it.
void fillTilesAround(const StarCellStore& store, const RenderLayer& layer, const CellBlock& block,
                     Int32 column, Int32 row);

// Counts a sample whose centre cell is (column, row) of the block in its tile; whether the cells it
// reads are filled, filling them when the tile has had DENSE_TILE_SAMPLES.
bool countedCellsAround(const StarCellStore& store, const RenderLayer& layer, const CellBlock& block,
                        Int32 column, Int32 row);

// Whether a sample whose centre cell is (column, row) of the block may read that cell and its
// neighbours from the store; false has it work them out. The cell is one storedCentre accepts.
inline bool cellsAroundReady(const StarCellStore& store, const RenderLayer& layer, const CellBlock& block,
                             double column, double row) {
    // Both are at least 1 here: unsigned, the tile's place takes two shifts.
    const auto c = static_cast<std::uint32_t>(column), r = static_cast<std::uint32_t>(row);
    const std::size_t centre =
        block.firstTile +
        std::size_t{r / static_cast<std::uint32_t>(TILE_ROWS)} * static_cast<std::size_t>(block.tilesAcross) +
        std::size_t{c / static_cast<std::uint32_t>(TILE_COLUMNS)};
    return store.tiles.aroundFilled(centre) ||
           countedCellsAround(store, layer, block, static_cast<Int32>(c), static_cast<Int32>(r));
}

// The cell at (column, row) of a star-field layer.
StarCell starCellAt(const RenderLayer& layer, double column, double row);

// The cell store of a planned snapshot, laid out but not filled: a block for each planned pass of each
// used star-field layer, as far as MAX_STORED_CELLS allows, and room for the lit areas of the cells of
// layers that cull by reach. Empty when the memory for it cannot be had.
StarCellStore buildCellStore(const RenderSnapshot& snapshot);

} // namespace nightdust
