#pragma once

#include "nightdust_ids.h"
#include "render/grading.h"
#include "render/mask.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/sky_sphere/sphere_pass.h"

namespace nightdust {

// The finished colour of one sample with Sky Sphere on: as a flat sample (background along v, star
// fields masked at the sample's texture coordinate, single stars over them, grading), but with the stars
// of the sky sphere. The caller has checked that the background is ready.
inline Color evaluateSphereSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    const double u = sample.p.x;
    const double v = sample.p.y;
    const double w = sample.p.z;
    Color total = sampling::backgroundAt(snapshot, (v - 0.5) + 0.5);
    SphereSample place(sphere::spherePoint(u, v));
    const Int32 layerCount = snapshot.layerCount();

    bool singleStars = false;
    for (Int32 i = 0; i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        Color sum;
        if (L.mode == MODE_STAR_FIELD) {
            sum = sphereStarFieldLayerSum(snapshot, i, place);
            if (L.mask) {
                const Color m = sampleMask(snapshot.layer(i), sample);
                sum = Color{sum.r * m.r, sum.g * m.g, sum.b * m.b};
            }
        } else if (L.mode == MODE_SINGLE_STAR) {
            singleStars = true;
        }
        total = Color{total.r + sum.r, total.g + sum.g, total.b + sum.b};
    }

    for (Int32 i = 0; singleStars && i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use || L.mode != MODE_SINGLE_STAR)
            continue;
        bool inCore = false;
        const Color q = calcSphereSingleStar(snapshot, place, w, i, inCore);
        total = inCore ? q : Color{total.r + q.r, total.g + q.g, total.b + q.b};
    }

    if (sampling::isPositiveZero(total.r) && sampling::isPositiveZero(total.g) &&
        sampling::isPositiveZero(total.b))
        return snapshot.gradedBlack;
    return gradeColor(snapshot, total);
}

} // namespace nightdust
