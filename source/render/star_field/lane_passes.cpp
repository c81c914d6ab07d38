#include "render/star_field/lane_passes.h"

#include "nightdust_ids.h"
#include "render/star_field/pass_stars.h"

#include <cmath>
#include <cstddef>

namespace nightdust {

namespace {

// The kernels read a stored cell as CELL_VALUES doubles in the order of lanes::CellValue.
static_assert(sizeof(StarCell) == lanes::CELL_VALUES * sizeof(double));
static_assert(offsetof(StarCell, hash) == lanes::CELL_HASH * sizeof(double));
static_assert(offsetof(StarCell, placeX) == lanes::CELL_PLACE_X * sizeof(double));
static_assert(offsetof(StarCell, placeY) == lanes::CELL_PLACE_Y * sizeof(double));
static_assert(offsetof(StarCell, size) == lanes::CELL_SIZE * sizeof(double));
static_assert(offsetof(StarCell, flareWeight) == lanes::CELL_FLARE_WEIGHT * sizeof(double));
static_assert(offsetof(StarCell, color) + offsetof(Color, r) == lanes::CELL_RED * sizeof(double));
static_assert(offsetof(StarCell, color) + offsetof(Color, g) == lanes::CELL_GREEN * sizeof(double));
static_assert(offsetof(StarCell, color) + offsetof(Color, b) == lanes::CELL_BLUE * sizeof(double));

lanes::StarLaneConstants laneConstants(const RenderLayer& L) {
    const LayerSettings& settings = L.settings;
    lanes::StarLaneConstants constants;
    constants.glow = settings.glow;
    // Flares shown neither always nor by size leave the intensity as it is.
    constants.flaresAdd = L.plan.starFieldFlaresAdd && (settings.showFlares == FLARES_ALWAYS ||
                                                        settings.showFlares == FLARES_SIZE_DEPENDENT);
    constants.flareWeighted = settings.showFlares == FLARES_SIZE_DEPENDENT;
    constants.singleStreak = settings.flareType == FLARE_SINGLE;
    constants.twoCrosses = settings.flareType == FLARE_TWO_CROSSES;
    constants.flareWidthComplement = settings.flareWidthComplement;
    constants.flareLengthComplement = settings.flareLengthComplement;
    constants.flareRotationCos = L.plan.flareRotationCos;
    constants.flareRotationSin = L.plan.flareRotationSin;
    constants.zeroWeightAddsNothing = L.plan.zeroWeightAddsNothing;
    return constants;
}

} // namespace

Color laneLayerSum(const StarCellStore& store, lanes::StarLaneKernel kernel, const RenderLayer& L,
                   Vector3 centred, const CellBlock* blocks) {
    const LayerPlan& plan = L.plan;
    lanes::StarLanes lanes;
    // Each pass's first lane, or -1 for a pass whose cells are worked out as it goes (its colour kept
    // aside).
    int firstLane[PLANNED_PASSES];
    double computed[PLANNED_PASSES][3];
    int count = 0;
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k) {
        // The pass point is (Z x' + o, Z y' + o, Z z' + o); its third component takes no part.
        const double px = plan.passZoom[k] * centred.x + plan.passOffset[k];
        const double py = plan.passZoom[k] * centred.y + plan.passOffset[k];
        const double c0 = std::floor(px);
        const double r0 = std::floor(py);
        const double fx = (px - c0) - 0.5;
        const double fy = (py - r0) - 0.5;
        const double threshold = k == plan.passCount - 1 ? plan.lastPassThreshold : 0.0;
        const CellBlock& block = blocks[k];
        const std::ptrdiff_t centre = block.columns > 0 ? storedCentre(block, c0, r0) : -1;
        if (centre < 0) {
            firstLane[k] = -1;
            const Color c = computedPass(L, c0, r0, fx, fy, threshold);
            computed[k][0] = c.r;
            computed[k][1] = c.g;
            computed[k][2] = c.b;
            continue;
        }
        // The nine stars in the order the pass sums them: rows from below, columns from the left.
        firstLane[k] = count;
        const double column[3] = {fx - -1.0, fx - 0.0, fx - 1.0};
        const double row[3] = {fy - -1.0, fy - 0.0, fy - 1.0};
        for (int n = 0; n < 9; ++n) {
            lanes.cell[count] =
                centre + (n / 3 - 1) * static_cast<std::ptrdiff_t>(block.columns) + (n % 3 - 1);
            lanes.x[count] = column[n % 3];
            lanes.y[count] = row[n / 3];
            lanes.threshold[count] = threshold;
            ++count;
        }
    }
    if (count > 0) {
        // Lanes up to a whole vector: the first star's cell with a threshold no star exceeds.
        for (int n = count; n % 8 != 0; ++n) {
            lanes.cell[n] = lanes.cell[0];
            lanes.x[n] = 0.0;
            lanes.y[n] = 0.0;
            lanes.threshold[n] = 2.0;
        }
        kernel(lanes, laneConstants(L), &store.cells.data()->hash, count);
    }

    Color sum;
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k) {
        Color pass;
        if (firstLane[k] >= 0) {
            Color stars;
            for (int n = firstLane[k]; n < firstLane[k] + 9; ++n)
                stars = Color{stars.r + lanes.red[n], stars.g + lanes.green[n], stars.b + lanes.blue[n]};
            pass = finishedPass(stars, L.settings.brightness);
        } else {
            pass = Color{computed[k][0], computed[k][1], computed[k][2]};
        }
        sum = Color{sum.r + pass.r, sum.g + pass.g, sum.b + pass.b};
    }
    return sum;
}

} // namespace nightdust
