#pragma once

#include "render/layers/layer_settings.h"
#include "render/sky_sphere/sphere_direction.h"
#include "render/star_field/lanes/star_lanes.h"

#include <host/core/types.h>
#include <host/nodes/gradient.h>

#include <array>

namespace nightdust {

using host::Color;
using host::Int32;

// The star-field passes whose zoom and offset are worked out at render start; a layer with more passes
// works out the rest as it goes.
inline constexpr Int32 PLANNED_PASSES = 16;

// What a render start works out once for a layer from its settings, so that no sample repeats it.
// Every value is the one the sample math would compute, bit for bit, and every shortcut it allows is
// one that provably leaves the result as it was.
struct LayerPlan {
    // The turns of the flares and of the mask lookup.
    double flareRotationCos = 1.0;
    double flareRotationSin = 0.0;
    double rotateCos = 1.0;
    double rotateSin = 0.0;

    // Star-field passes: floor(density) + 1 of them (0 for none), each with its zoom and offset.
    Int32 passCount = 0;
    std::array<double, PLANNED_PASSES> passZoom{};
    std::array<double, PLANNED_PASSES> passOffset{};
    // 1 - frac(density): only a cell hash above it holds a star on the last pass.
    double lastPassThreshold = 1.0;
    // No cell hash (at most 1) exceeds a threshold of 1, and the empty pass then adds an exact 0: the
    // last pass can be left out.
    bool skipLastPass = false;
    // The passes a layer of at most PLANNED_PASSES passes runs: all of them, or all but a skipped last.
    Int32 plannedPassesRun = 0;

    // Flares: whether they can add anything to a star of any flare weight, to a star-field star and to
    // the single star (a size-dependent flare weight that is 0 adds nothing), and whether a star-field
    // star's flare weight has to be worked out (it is 0 for every star of a small enough scale).
    bool flaresAdd = false;
    bool starFieldFlaresAdd = false;
    bool starFlareWeightNeeded = false;
    bool singleStarFlaresAdd = false;

    // Beyond `reach` (in cell units) a star-field star's intensity is exactly 0, and a star of weight
    // 0 adds exactly 0: only the cells within reach of the sample need looking at.
    bool cullByReach = false;
    double reach = 0.0;
    // What a pass in which no star lights the sample gives: clamp(0) × brightness.
    Color emptyPassColor;
    // The star field's sum is finite and not below 0 in every channel wherever it is taken, so times a
    // mask of 0 it is a zero: adding it leaves every sum but a -0 as it was.
    bool starSumBounded = false;
    // A star whose weight is exactly 0 adds exactly 0 (its colour can never be NaN), so its colour
    // need not be looked up.
    bool zeroWeightAddsNothing = false;

    // The star colours at and beyond the colour gradient's ends, hue shift applied.
    host::GradientEnds colorEnds;
    Color lowEndColor;
    Color highEndColor;

    // Single star: whether it has a scale at all (a star of size 0 draws nothing), its scale, flare
    // weight, the centre's u offset stretched by the aspect, and its colour with the hue shift applied.
    bool singleStarDrawn = false;
    double singleStarScale = 0.0;
    double singleStarFlareWeight = 0.0;
    double singleStarCentreX = 0.0;
    Color singleStarColor;
    // With Sky Sphere on: the direction of the single star's centre.
    sphere::Direction singleStarDirection;

    // What every star of a star field shares, as the star kernels take it.
    lanes::StarLaneConstants stars;
};

// The plan of a layer with these settings and its colour gradient as prepared for the render
// (`gradientReady` false when the preparation failed). `aspect` is the render's horizontal stretch.
LayerPlan planLayer(const LayerSettings& layer, const host::GradientRenderData& gradientData,
                    bool gradientReady, double aspect);

} // namespace nightdust
