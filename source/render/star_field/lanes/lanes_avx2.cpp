// The star kernel on four stars at once, built for AVX2 (this file alone: the module runs it only on
// processors that have it). Nothing here is shared with the rest of the module but plain data, so no
// function built for AVX2 can stand in for one of the module's own.

#include "render/simd/avx2_vectors.h"
#include "render/star_field/lanes/star_lanes.h"

#include <cstdint>

namespace nightdust::lanes {

namespace {

// Four stored cells, each two rows of four values, turned into eight vectors of four lanes.
inline void loadCells(const double* cells, const std::int64_t* index, V value[CELL_VALUES]) {
    for (int half = 0; half < 2; ++half) {
        const double* row[4];
        for (int lane = 0; lane < 4; ++lane)
            row[lane] = cells + index[lane] * CELL_VALUES + 4 * half;
        transposeRows(row, value + 4 * half);
    }
}

} // namespace

} // namespace nightdust::lanes

#include "render/star_field/lanes/lane_kernel.h"

namespace nightdust::lanes {

KernelAnswer starLanesAvx2(const LaneLayer& layer, const double* x, const double* y, int samples,
                           const double* cells, bool cellsReady, SharedCells& shared, PassColors* out) {
    return kernel::passes<V, I>(layer, x, y, samples, cells, cellsReady, shared, out);
}

void sphereLanesAvx2(const StarLaneConstants& layer, const double direction[4], double reach, bool cull,
                     const SphereStars& stars, double* red, double* green, double* blue) {
    kernel::sphereStars<V>(layer, direction, reach, cull, stars, red, green, blue);
}

} // namespace nightdust::lanes
