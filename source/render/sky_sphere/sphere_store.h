#pragma once

#include "render/layers/layer_plan.h"
#include "render/render_layer.h"
#include "render/sky_sphere/sphere_direction.h"
#include "render/star_field/cell_store.h"

#include <array>
#include <cstddef>
#include <vector>

namespace nightdust {

struct RenderSnapshot;

// A star-field cell on the sky sphere: what the flat cell holds (its `hash` replaced by -1 when the
// cell has no star on the sphere, so that no pass's threshold lets it through) and its star's direction.
struct SphereCell {
    StarCell cell;
    sphere::Direction direction;
};

// A row of a stored pass: its columns (0 for none) and where its first cell lies in the store.
struct SphereRowEntry {
    double columns = 0.0;
    std::size_t start = 0;
};

// The rows of one pass that samples anywhere on the sphere reach (their own rows and the neighbours),
// from `firstRow` on, at `rowStart` in the store's rows.
struct SphereBlock {
    double firstRow = 0.0;
    Int32 rows = 0; // 0: the pass has no block
    std::size_t rowStart = 0;
    std::size_t firstBand = 0; // the index of its first band of rows in the store's band states
};

// The rows of a block filled together the first time a sample needs one of them.
inline constexpr Int32 SPHERE_BAND_ROWS = 4;

// The most sphere cells a render keeps (160 bytes each with their lit areas).
inline constexpr std::size_t MAX_STORED_SPHERE_CELLS = std::size_t{1} << 18;

// The star-field cells one Sky Sphere render keeps, alike the flat store: for each layer the block of
// each planned pass, the rows and the cells, and beside each cell of a layer that culls by reach the
// part of it (in the sample's place from the cell's centre, x along its row's columns) that the stars
// its samples visit can light.
struct SphereCellStore {
    std::vector<std::array<SphereBlock, PLANNED_PASSES>> blocks; // one entry per layer, or none at all
    std::vector<SphereRowEntry> rows;
    UnwrittenArray<SphereCell> cells;
    UnwrittenArray<LitArea> litAreas;
    TileStates bands;

    const SphereBlock* blocksOf(Int32 layer) const {
        return static_cast<std::size_t>(layer) < blocks.size()
                   ? blocks[static_cast<std::size_t>(layer)].data()
                   : nullptr;
    }
};

// The cell (column, row) of a pass with this zoom and offset, in a row of `columns` columns, without its
// colour (which only a star of weight other than 0 needs).
SphereCell sphereCellAt(const RenderLayer& layer, double column, double row, double columns, double zoom,
                        double offset);

// Fills the bands a sample whose centre cell lies in row `row` of the block may read: the band of its
// row and the bands beside it, and marks that band.
void fillSphereBandsAround(const SphereCellStore& store, const RenderLayer& layer, const SphereBlock& block,
                           double zoom, double offset, Int32 row);

// Counts a sample whose centre cell lies in row `row` of the block in its band; whether the rows it reads
// are filled, filling the bands around once the band has had about as many samples as working their
// cells out costs against filling them (DENSE_TILE_SAMPLES for every 576 cells).
bool countedSphereRowsAround(const SphereCellStore& store, const RenderLayer& layer, const SphereBlock& block,
                             double zoom, double offset, Int32 row);

// Whether a sample whose centre cell lies in row `row` of the block (in [1, rows - 2]) may read that row
// and the rows beside it from the store; false has it work its cells out (the same values).
inline bool sphereRowsAroundReady(const SphereCellStore& store, const RenderLayer& layer,
                                  const SphereBlock& block, double zoom, double offset, double row) {
    const Int32 q = static_cast<Int32>(row);
    return store.bands.aroundFilled(block.firstBand + static_cast<std::size_t>(q / SPHERE_BAND_ROWS)) ||
           countedSphereRowsAround(store, layer, block, zoom, offset, q);
}

// The store of a planned Sky Sphere snapshot, laid out but not filled: a block for each planned pass of
// each used star-field layer, as far as MAX_STORED_SPHERE_CELLS allows. Its cells are filled a band of
// rows at a time, the first time a sample needs them (fillSphereRowsAround). Empty when the memory for
// it cannot be had.
SphereCellStore buildSphereCellStore(const RenderSnapshot& snapshot);

} // namespace nightdust
