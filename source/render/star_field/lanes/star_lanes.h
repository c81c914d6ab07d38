#pragma once

#include <cstdint>

// The stored passes of a star-field layer around one sample, as the star kernels take them. Plain data
// only: the kernels are built for instruction sets the module's other code may not use, and share
// nothing else with it.

namespace nightdust::lanes {

// At most sixteen planned passes.
inline constexpr int MAX_PASSES = 16;

// The kernels' lanes: nine stars of each of sixteen passes, and a vector's worth past the last.
inline constexpr int LANE_CAPACITY = 9 * MAX_PASSES + 8;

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

// What a kernel knows of one star-field layer, worked out at render start: for each planned pass (a
// slot each, MAX_PASSES in all) its zoom and offset, the threshold a cell hash must exceed, and its
// block of stored cells (first column and row, columns, the last column and row whose neighbours are
// all stored, and the index of the block's first cell, all as doubles). Slots past `passes` have no
// block. `safeCell` is a stored cell whose neighbours are stored too, read where a pass has none.
struct LaneLayer {
    alignas(64) double zoom[MAX_PASSES];
    alignas(64) double offset[MAX_PASSES];
    alignas(64) double threshold[MAX_PASSES];
    alignas(64) double firstColumn[MAX_PASSES];
    alignas(64) double firstRow[MAX_PASSES];
    alignas(64) double columns[MAX_PASSES];
    alignas(64) double lastColumn[MAX_PASSES];
    alignas(64) double lastRow[MAX_PASSES];
    alignas(64) double start[MAX_PASSES];
    int passes = 0;
    std::int64_t safeCell = 0;
    StarLaneConstants stars;
    // The kernels lay the nine stars of every pass out one after another: lane g holds star
    // n = min(g / passes, 8) (row n / 3 - 1 and column n % 3 - 1 from the sample's cell) of pass (slot)
    // g - n passes. Lanes past nine rows fall in the last row's unplanned slots.
    alignas(64) std::int64_t lanePass[LANE_CAPACITY];
    alignas(64) double laneColumn[LANE_CAPACITY];
    alignas(64) double laneRow[LANE_CAPACITY];
};

// A kernel's answer for one sample: each pass's colour (its nine stars summed, clamped to [0, 1] and
// scaled by the brightness), and in bit k whether pass k's cells were stored. A pass whose cells were
// not has to be worked out another way.
struct PassColors {
    alignas(64) double red[MAX_PASSES];
    alignas(64) double green[MAX_PASSES];
    alignas(64) double blue[MAX_PASSES];
    unsigned stored = 0;
};

// The cells one group of samples read, one lane a star (lane n P + k holds star n of pass k, for P
// passes), each of the star's values in its own row of lanes. The caller keeps it from one group to the
// next: a group that reads the same cells as the one before (a neighbouring pixel's, most often) takes
// them from here instead of reading them again. `filled` is false until a kernel has filled it.
struct SharedCells {
    alignas(64) double value[CELL_VALUES][LANE_CAPACITY];
    alignas(64) double threshold[LANE_CAPACITY];
    alignas(64) std::int64_t centreCell[MAX_PASSES];
    unsigned stored = 0;
    bool filled = false;
};

// The most samples a kernel takes at once: a pixel's four sub-samples, which most often read the same
// cells.
inline constexpr int GROUP_SIZE = 4;

// The stars one sample on the sky sphere reads, one lane a star: each stored cell's values and its
// star's direction (cosine and sine of the longitude, then of the latitude), the threshold its pass's
// cell hashes must exceed and its pass's cells per radian. `count` lanes are laid out, a whole number of
// vectors of any width, the ones past the stars with a threshold no hash exceeds.
struct SphereStars {
    alignas(64) double value[CELL_VALUES][LANE_CAPACITY];
    alignas(64) double direction[4][LANE_CAPACITY];
    alignas(64) double threshold[LANE_CAPACITY];
    alignas(64) double cellsPerRadian[LANE_CAPACITY];
    int count = 0;
};

// A sky sphere kernel: what each star of `stars` adds at the sample looking along `direction` (cosine
// and sine of its longitude, then of its latitude), into red[n], green[n] and blue[n] for lane n, with
// the stars beyond `reach` left out when `cull`.
using SphereLaneKernel = void (*)(const StarLaneConstants& layer, const double direction[4], double reach,
                                  bool cull, const SphereStars& stars, double* red, double* green,
                                  double* blue);

void sphereLanesAvx2(const StarLaneConstants& layer, const double direction[4], double reach, bool cull,
                     const SphereStars& stars, double* red, double* green, double* blue);
void sphereLanesAvx512(const StarLaneConstants& layer, const double direction[4], double reach, bool cull,
                       const SphereStars& stars, double* red, double* green, double* blue);

// What a kernel did.
enum class KernelAnswer : int {
    Done,           // every sample's passes worked out
    SamplesDiffer,  // nothing: the samples do not all read the same cells (never for one sample)
    CellsUnchecked, // nothing: the cells are not the ones `shared` holds, and not known to be filled
};

// A kernel: the passes of `layer` at the centred points (x[s], y[s]) of `samples` samples (1 to
// GROUP_SIZE), into out[s], from the stored cells at `cells`, CELL_VALUES doubles each, when the samples
// all read the same cells. `shared` holds the cells the last group of this layer read, and the ones this
// group reads afterwards: cells it holds are known to be filled, others are read only when the caller
// has found them filled (`cellsReady`, for the first sample's cells).
using StarLaneKernel = KernelAnswer (*)(const LaneLayer& layer, const double* x, const double* y, int samples,
                                        const double* cells, bool cellsReady, SharedCells& shared,
                                        PassColors* out);

KernelAnswer starLanesAvx2(const LaneLayer& layer, const double* x, const double* y, int samples,
                           const double* cells, bool cellsReady, SharedCells& shared, PassColors* out);
KernelAnswer starLanesAvx512(const LaneLayer& layer, const double* x, const double* y, int samples,
                             const double* cells, bool cellsReady, SharedCells& shared, PassColors* out);

} // namespace nightdust::lanes
