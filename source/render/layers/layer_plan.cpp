#include "render/layers/layer_plan.h"

#include "nightdust_ids.h"
#include "render/grading/hue_shift.h"
#include "render/sky_sphere/sphere_geometry.h"
#include "render/star_field/pass_plan.h"
#include "render/star_light/shading_math.h"

#include <host/maths/portable_math.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nightdust {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The core's radius is 0.025 (0.05 / d >= 2); beyond 0.03 rounding cannot bring a star back into it.
constexpr double CORE_REACH = 0.03;
// A streak term is +0 once (l d) 20 >= 1, that is for d >= 0.05 / l; 0.051 / l leaves room for
// rounding.
constexpr double STREAK_REACH_NUMERATOR = 0.051;
// Channels up to this size survive the blend of two knots and a trip through HSV without overflow, so
// such a colour is never NaN.
constexpr double SAFE_CHANNEL = 1e300;

void planPasses(const LayerSettings& layer, LayerPlan& plan) {
    plan.passCount = starFieldPassCount(layer.density);
    Int32 k = 0;
    forEachStarFieldPass(layer, [&](double, double zoom, double offset, bool) {
        if (k < PLANNED_PASSES) {
            plan.passZoom[k] = zoom;
            plan.passOffset[k] = offset;
        }
        ++k;
    });
    plan.lastPassThreshold = 1.0 - frac(layer.density);
    // A cell hash is a fractional part, at most 1 (or NaN), so it never exceeds a threshold of 1; a
    // pass without stars adds clampUnit(0) × brightness, an exact 0 for a finite brightness.
    plan.skipLastPass = plan.lastPassThreshold >= 1.0 && std::isfinite(layer.brightness);
    plan.plannedPassesRun = plan.passCount <= PLANNED_PASSES && plan.passCount > 0
                                ? (plan.skipLastPass ? plan.passCount - 1 : plan.passCount)
                                : 0;
}

void planFlares(const LayerSettings& layer, LayerPlan& plan) {
    const Int32 show = layer.showFlares;
    const bool active =
        layer.flareWidthComplement < 1.0 && layer.flareLengthComplement < 1.0 && show != FLARES_NEVER;
    // Only these two ways of showing flares add anything.
    plan.flaresAdd = active && (show == FLARES_ALWAYS || show == FLARES_SIZE_DEPENDENT);

    // A streak term is at most 1 when its fade grows with the distance (l >= 0); times a flare weight
    // of 0 it then adds +0. (For l < 0 it grows without bound, and infinity times 0 is NaN.) A
    // star-field star's flare weight is smoothstep(0.8, 0.9, (F scale) 0.25) with its size value F in
    // [0, 1) (or F = scale): 0 for every star when the largest argument is at most 0.8.
    const bool boundedStreaks = layer.flareLengthComplement >= 0.0;
    const double largestArgument =
        layer.noSizeVariation ? (layer.scale * layer.scale) * 0.25 : layer.scale * 0.25;
    const bool noFieldWeight = show == FLARES_SIZE_DEPENDENT && boundedStreaks && largestArgument <= 0.8;
    plan.starFieldFlaresAdd = plan.flaresAdd && !noFieldWeight;
    plan.starFlareWeightNeeded = plan.starFieldFlaresAdd && show == FLARES_SIZE_DEPENDENT;

    plan.singleStarFlareWeight = smoothstep(0.8, 1.2, layer.starSize);
    const bool noSingleWeight =
        show == FLARES_SIZE_DEPENDENT && boundedStreaks && plan.singleStarFlareWeight == 0.0;
    plan.singleStarFlaresAdd = plan.flaresAdd && !noSingleWeight;
}

void planColors(const LayerSettings& layer, const host::GradientRenderData& gradientData, bool gradientReady,
                LayerPlan& plan) {
    plan.colorEnds = host::gradientEnds(gradientData);
    plan.lowEndColor = shiftHueBy(plan.colorEnds.low, layer.hueShift);
    plan.highEndColor = shiftHueBy(plan.colorEnds.high, layer.hueShift);

    // Blends of knot channels in [0, 1e300] are finite and not negative, and so is such a colour after
    // a hue shift of at most 1e300 turns (a NaN shift fails the test). Such a colour times a weight of
    // 0 is 0 (or, for an infinite channel, 0 by the zero-wins rule), and adding it changes nothing.
    const host::GradientChannelRange range = host::gradientChannelRange(gradientData);
    plan.zeroWeightAddsNothing = gradientReady && range.lowest >= 0.0 && range.highest <= SAFE_CHANNEL &&
                                 layer.hueShift <= SAFE_CHANNEL;
}

// Without glow a star's intensity is exactly 0 outside its core and its flares' reach; with a finite
// scale its size value is finite, so its weight is exactly 0 there too.
void planReach(const LayerSettings& layer, LayerPlan& plan) {
    double reach = CORE_REACH;
    if (plan.starFieldFlaresAdd) {
        const double l = layer.flareLengthComplement;
        reach = std::max(reach, l > 0.0 ? STREAK_REACH_NUMERATOR / l : INF);
    }
    plan.reach = reach;
    // Beyond one cell and a half nothing lies within the 3 × 3 cells anyway.
    plan.cullByReach =
        layer.glow == 0.0 && std::isfinite(layer.scale) && plan.zeroWeightAddsNothing && reach < 1.5;
    const double nothing = std::min(1.0, std::max(0.0, 0.0)) * layer.brightness;
    plan.emptyPassColor = Color{nothing, nothing, nothing};
    // Each pass gives its sum clamped to [0, 1] times the brightness: for a brightness of 0 to 1e300 a
    // finite colour not below 0, and so is the sum of the passes (at most their count times 1e300).
    plan.starSumBounded = layer.brightness >= 0.0 &&
                          layer.brightness * std::max(1.0, static_cast<double>(plan.passCount)) <= 1e300;
}

void planSingleStar(const LayerSettings& layer, double aspect, LayerPlan& plan) {
    plan.singleStarScale = 1.0 / layer.starSize;
    // A star of size 0 (or one so small, or NaN, that its scale is not finite) has no offsets to
    // measure: it draws nothing and has no core.
    plan.singleStarDrawn = std::isfinite(plan.singleStarScale);
    plan.singleStarCentreX = layer.starX * aspect;
    plan.singleStarColor = shiftHueBy(layer.color, layer.hueShift);
    const sphere::SpherePoint centre = sphere::spherePoint(0.5 + layer.starX, 0.5 + layer.starY);
    plan.singleStarDirection = sphere::directionOf(centre.longitude, centre.latitude);
}

void planStars(const LayerSettings& layer, LayerPlan& plan) {
    lanes::StarLaneConstants& stars = plan.stars;
    stars.glow = layer.glow;
    stars.brightness = layer.brightness;
    // Flares shown neither always nor by size leave the intensity as it is.
    stars.flaresAdd = plan.starFieldFlaresAdd &&
                      (layer.showFlares == FLARES_ALWAYS || layer.showFlares == FLARES_SIZE_DEPENDENT);
    stars.flareWeighted = layer.showFlares == FLARES_SIZE_DEPENDENT;
    stars.singleStreak = layer.flareType == FLARE_SINGLE;
    stars.twoCrosses = layer.flareType == FLARE_TWO_CROSSES;
    stars.flareWidthComplement = layer.flareWidthComplement;
    stars.flareLengthComplement = layer.flareLengthComplement;
    stars.flareRotationCos = plan.flareRotationCos;
    stars.flareRotationSin = plan.flareRotationSin;
    stars.zeroWeightAddsNothing = plan.zeroWeightAddsNothing;
}

} // namespace

LayerPlan planLayer(const LayerSettings& layer, const host::GradientRenderData& gradientData,
                    bool gradientReady, double aspect) {
    LayerPlan plan;
    plan.flareRotationCos = host::math::cos(layer.flareRotation);
    plan.flareRotationSin = host::math::sin(layer.flareRotation);
    plan.rotateCos = host::math::cos(layer.rotate);
    plan.rotateSin = host::math::sin(layer.rotate);
    planPasses(layer, plan);
    planFlares(layer, plan);
    planColors(layer, gradientData, gradientReady, plan);
    planReach(layer, plan);
    planSingleStar(layer, aspect, plan);
    planStars(layer, plan);
    return plan;
}

} // namespace nightdust
