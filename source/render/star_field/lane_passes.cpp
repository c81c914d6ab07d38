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
    constants.brightness = settings.brightness;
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
    lanes::PassSlots slots;
    // Each pass's slot, or -1 for a pass whose cells are worked out as it goes (its colour kept aside).
    int slot[PLANNED_PASSES];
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
            slot[k] = -1;
            const Color c = computedPass(L, c0, r0, fx, fy, threshold);
            computed[k][0] = c.r;
            computed[k][1] = c.g;
            computed[k][2] = c.b;
            continue;
        }
        slot[k] = count;
        slots.centre[count] = centre;
        slots.rowStride[count] = block.columns;
        slots.x[count] = fx;
        slots.y[count] = fy;
        slots.threshold[count] = threshold;
        ++count;
    }
    if (count > 0) {
        // Slots up to a whole vector: the first pass's cells with a threshold no star exceeds.
        for (int n = count; n % 8 != 0; ++n) {
            slots.centre[n] = slots.centre[0];
            slots.rowStride[n] = slots.rowStride[0];
            slots.x[n] = 0.0;
            slots.y[n] = 0.0;
            slots.threshold[n] = 2.0;
        }
        kernel(slots, count, laneConstants(L), &store.cells.data()->hash);
    }

    Color sum;
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k) {
        const int n = slot[k];
        const Color pass = n >= 0 ? Color{slots.red[n], slots.green[n], slots.blue[n]}
                                  : Color{computed[k][0], computed[k][1], computed[k][2]};
        sum = Color{sum.r + pass.r, sum.g + pass.g, sum.b + pass.b};
    }
    return sum;
}

} // namespace nightdust
