#pragma once

#include <host/types.h>

#include <cstddef>

namespace nightdust {

using host::Color;
using host::Int32;

struct LayerRecord;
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

// The parts of a cell that the stars of a layer whose stars light nothing beyond their reach
// (LayerPlan::cullByReach) can light: a box around the cell's own star and one around what its
// neighbours' stars reach into it, in the sample's place from the cell's centre (fx, fy, each in
// [-0.5, 0.5)). Most samples lie outside both. Each box is a little wider than the stars' reach, so
// that rounding cannot put a lit sample outside; an empty box has left > right.
struct LitBox {
    double left = 0.0;
    double right = -1.0;
    double bottom = 0.0;
    double top = -1.0;
    bool holds(double x, double y) const { return !(x < left || x > right || y < bottom || y > top); }
};
struct LitArea {
    LitBox own;
    LitBox neighbours;
};

// The cells one pass's samples inside the texture's unit square can reach (their own cells and the
// neighbours), row by row from `start` in the snapshot's cell store. Samples outside it, as a host that
// tiles the texture may take, work their cells out as they go.
struct CellBlock {
    double firstColumn = 0.0;
    double firstRow = 0.0;
    Int32 columns = 0; // 0: the pass has no block
    Int32 rows = 0;
    std::size_t start = 0;
};

// The most cells a render keeps (64 bytes each); passes beyond it go without a block.
inline constexpr std::size_t MAX_STORED_CELLS = std::size_t{1} << 19;

// The cell at (column, row) of a star-field layer, whose plan must be in place.
StarCell starCellAt(const LayerRecord& layer, double column, double row);

// Fills the snapshot's cell store with a block for each planned pass of each used star-field layer, as
// far as MAX_STORED_CELLS allows, and the lit areas of the cells of layers that cull by reach; the
// layers' plans must be in place.
void buildCellBlocks(RenderSnapshot& snapshot);

} // namespace nightdust
