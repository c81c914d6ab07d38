#pragma once

#include <cstdint>

// The stars of a star-field layer's stored passes around one sample, laid out lane by lane so that a
// vector unit works on several stars at once. Plain data only: the kernels that read it are
// built for instruction sets the module's other code may not use, and share nothing else with it.

namespace nightdust::lanes {

// Nine stars a pass, at most sixteen planned passes: a whole number of vectors of eight.
inline constexpr int MAX_STAR_LANES = 9 * 16;

// Where a kernel finds a star's values in a stored cell: the cell's doubles in this order (the cell
// store's layout, checked where the two meet).
enum CellValue : int {
    CELL_HASH,
    CELL_PLACE_X,
    CELL_PLACE_Y,
    CELL_SIZE,
    CELL_FLARE_WEIGHT,
    CELL_RED,
    CELL_GREEN,
    CELL_BLUE,
    CELL_VALUES
};

// One lane a star: the index of its stored cell, the sample's place from that cell's centre and the
// threshold of its pass. The kernel leaves in red, green and blue what the star adds to its pass: +0
// for a star that adds nothing.
struct StarLanes {
    alignas(64) std::int64_t cell[MAX_STAR_LANES];
    alignas(64) double x[MAX_STAR_LANES];
    alignas(64) double y[MAX_STAR_LANES];
    alignas(64) double threshold[MAX_STAR_LANES];
    alignas(64) double red[MAX_STAR_LANES];
    alignas(64) double green[MAX_STAR_LANES];
    alignas(64) double blue[MAX_STAR_LANES];
};

// What every star of one layer shares.
struct StarLaneConstants {
    double glow = 0.0;
    bool flaresAdd = false;
    bool flareWeighted = false; // flares scaled by the star's flare weight (size-dependent flares)
    bool singleStreak = false;  // one streak, along the turned x axis
    bool twoCrosses = false;
    double flareWidthComplement = 0.0;
    double flareLengthComplement = 0.0;
    double flareRotationCos = 1.0;
    double flareRotationSin = 0.0;
    bool zeroWeightAddsNothing = false;
};

// A kernel works out the first `count` lanes from the cells at `cells` (CELL_VALUES doubles each), and
// may work on lanes up to the next multiple of eight, which must name a stored cell too.
using StarLaneKernel = void (*)(StarLanes& lanes, const StarLaneConstants& layer, const double* cells,
                                int count);

void starLanesAvx2(StarLanes& lanes, const StarLaneConstants& layer, const double* cells, int count);
void starLanesAvx512(StarLanes& lanes, const StarLaneConstants& layer, const double* cells, int count);

} // namespace nightdust::lanes
