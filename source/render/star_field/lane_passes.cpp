#include "render/star_field/lane_passes.h"

#include "nightdust_ids.h"
#include "render/star_field/pass_stars.h"

#include <cmath>

namespace nightdust {

namespace {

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

// The nine stars around the stored cell `centre` (rows `stride` cells apart) into lanes `first` on,
// in the scalar path's order: rows from below, columns from the left.
void gatherStars(lanes::StarLanes& lanes, int first, const StarCell* centre, std::ptrdiff_t stride, double fx,
                 double fy, double threshold) {
    const double column[3] = {fx - -1.0, fx - 0.0, fx - 1.0};
    const double row[3] = {fy - -1.0, fy - 0.0, fy - 1.0};
    for (int n = 0; n < 9; ++n) {
        const StarCell& cell = centre[(n / 3 - 1) * stride + (n % 3 - 1)];
        const int lane = first + n;
        lanes.offsetX[lane] = column[n % 3] - cell.placeX;
        lanes.offsetY[lane] = row[n / 3] - cell.placeY;
        lanes.size[lane] = cell.size;
        lanes.flareWeight[lane] = cell.flareWeight;
        lanes.hash[lane] = cell.hash;
        lanes.threshold[lane] = threshold;
        lanes.red[lane] = cell.color.r;
        lanes.green[lane] = cell.color.g;
        lanes.blue[lane] = cell.color.b;
    }
}

// Lanes past the last star up to a whole vector: a star no pass has, so that no lane is read unset.
void padLanes(lanes::StarLanes& lanes, int count) {
    for (int lane = count; lane % 8 != 0; ++lane) {
        lanes.offsetX[lane] = 1.0;
        lanes.offsetY[lane] = 1.0;
        lanes.size[lane] = 0.0;
        lanes.flareWeight[lane] = 0.0;
        lanes.hash[lane] = 0.0;
        lanes.threshold[lane] = 1.0;
        lanes.red[lane] = 0.0;
        lanes.green[lane] = 0.0;
        lanes.blue[lane] = 0.0;
    }
}

} // namespace

Color laneLayerSum(const StarCellStore& store, lanes::StarLaneKernel kernel, const RenderLayer& L,
                   Vector3 centred, const CellBlock* blocks) {
    const LayerPlan& plan = L.plan;
    lanes::StarLanes lanes;
    Color passColor[PLANNED_PASSES];
    int firstLane[PLANNED_PASSES];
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
            passColor[k] = computedPass(L, c0, r0, fx, fy, threshold);
            continue;
        }
        firstLane[k] = count;
        gatherStars(lanes, count, store.cells.data() + centre, block.columns, fx, fy, threshold);
        count += 9;
    }
    padLanes(lanes, count);
    kernel(lanes, laneConstants(L), count);

    Color sum;
    for (Int32 k = 0; k < plan.plannedPassesRun; ++k) {
        if (firstLane[k] >= 0) {
            Color stars;
            for (int lane = firstLane[k]; lane < firstLane[k] + 9; ++lane)
                stars =
                    Color{stars.r + lanes.red[lane], stars.g + lanes.green[lane], stars.b + lanes.blue[lane]};
            passColor[k] = finishedPass(stars, L.settings.brightness);
        }
        sum = Color{sum.r + passColor[k].r, sum.g + passColor[k].g, sum.b + passColor[k].b};
    }
    return sum;
}

} // namespace nightdust
