#pragma once

#include "nightdust_ids.h"
#include "render/grading.h"
#include "render/mask.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/single_star.h"
#include "render/sky_sphere/sphere_sample.h"
#include "render/star_field/layer_sum.h"

namespace nightdust {

// The finished colour of one sample: background, star-field layers (masked), single stars, grading.
// Reads only the snapshot; called from all render threads at once. The sample's coordinates are
// changed while a mask is sampled and put back before the call returns. Inline, so that the sample
// path is one call from the host's shader node on.
inline Color evaluateSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    // The background gradient was prepared once for the render (from a fresh record naming the
    // render's document); a failed preparation makes every sample black and ungraded. A null background
    // gradient prepares to empty render data, which samples black: the sample is still graded.
    if (!snapshot.backgroundReady)
        return Color{};
    if (snapshot.skySphere)
        return evaluateSphereSample(snapshot, sample);
    // Colours and gradients are used as stored, also in linear workflow.
    const double u = sample.p.x;
    const double v = sample.p.y;
    const double w = sample.p.z;
    Color total = sampling::backgroundAt(snapshot, (v - 0.5) + 0.5);

    const Vector3 centred{(u - 0.5) * snapshot.aspect, -(v - 0.5), w};
    const Int32 layerCount = snapshot.layerCount();

    bool singleStars = false;
    for (Int32 i = 0; i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        // Every used layer adds its sum, a zero one for other modes (which turns a -0 channel into +0).
        Color sum;
        if (L.mode == MODE_STAR_FIELD) {
            sum = starFieldLayerSum(snapshot, i, centred);
            if (L.mask) {
                const Color m = sampleMask(snapshot.layer(i), sample);
                sum = Color{sum.r * m.r, sum.g * m.g, sum.b * m.b};
            }
        } else if (L.mode == MODE_SINGLE_STAR) {
            singleStars = true;
        }
        total = Color{total.r + sum.r, total.g + sum.g, total.b + sum.b};
    }

    // Single stars come after every star field, whatever their place in the list; a core covers all
    // that lies beneath it.
    for (Int32 i = 0; singleStars && i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use || L.mode != MODE_SINGLE_STAR)
            continue;
        bool inCore = false;
        const Color q = calcSingleStar(snapshot, centred, i, inCore);
        total = inCore ? q : Color{total.r + q.r, total.g + q.g, total.b + q.b};
    }

    // Most of a night sky is black: its grading was worked out at render start.
    if (sampling::isPositiveZero(total.r) && sampling::isPositiveZero(total.g) &&
        sampling::isPositiveZero(total.b))
        return snapshot.gradedBlack;
    return gradeColor(snapshot, total);
}

} // namespace nightdust
