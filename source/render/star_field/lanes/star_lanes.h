#pragma once

#include <cstdint>

// The stored passes of a star-field layer around one sample, as the star kernels take them. Plain data
// only: the kernels are built for instruction sets the module's other code may not use, and share
// nothing else with it.

namespace nightdust::lanes {

// At most sixteen planned passes.
inline constexpr int MAX_PASSES = 16;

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

// A slot a pass: the index of the stored cell the pass point lies in, the distance between rows of
// its block, the point's place from the cell's centre and the pass's threshold. The kernel leaves in
// red, green and blue the pass's colour: its nine stars summed, clamped to [0, 1] and scaled by the
// brightness. Slots past the last pass, up to MAX_PASSES, must name a stored cell too.
struct PassSlots {
    alignas(64) std::int64_t centre[MAX_PASSES];
    alignas(64) std::int64_t rowStride[MAX_PASSES];
    alignas(64) double x[MAX_PASSES];
    alignas(64) double y[MAX_PASSES];
    alignas(64) double threshold[MAX_PASSES];
    alignas(64) double red[MAX_PASSES];
    alignas(64) double green[MAX_PASSES];
    alignas(64) double blue[MAX_PASSES];
};

// What every star of one layer shares.
struct StarLaneConstants {
    double glow = 0.0;
    double brightness = 0.0;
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

// A kernel works out the first `count` slots (1 to MAX_PASSES) from the cells at `cells`,
// CELL_VALUES doubles each.
using StarLaneKernel = void (*)(PassSlots& passes, int count, const StarLaneConstants& layer,
                                const double* cells);

void starLanesAvx2(PassSlots& passes, int count, const StarLaneConstants& layer, const double* cells);
void starLanesAvx512(PassSlots& passes, int count, const StarLaneConstants& layer, const double* cells);

} // namespace nightdust::lanes
