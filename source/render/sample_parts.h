#pragma once

#include "nightdust_ids.h"
#include "render/grading.h"
#include "render/mask.h"
#include "render/render_snapshot.h"

#include <bit>
#include <cstdint>

namespace nightdust::sampling {

// The background's colour at `position` along v.
inline Color backgroundAt(const RenderSnapshot& snapshot, double position) {
    const host::GradientEnds& ends = snapshot.backgroundEnds;
    if (position <= ends.lowEnd)
        return ends.low;
    if (position >= ends.highEnd)
        return ends.high;
    return host::calcGradientPixel(snapshot.backgroundData, position);
}

inline bool isPositiveZero(double x) {
    return std::bit_cast<std::uint64_t>(x) == 0;
}

// One sample composed and graded: the background along v, then every used star-field layer in list
// order (times its mask), then the single stars over them, whatever their place in the list (a core
// covers all that lies beneath it). `starField(i)`, `mask(i)` and `singleStar(i, inCore)` give one
// layer's colour and mask in the sample's geometry, flat or on the sky sphere.
template <class StarField, class Mask, class SingleStar>
inline Color composeSample(const RenderSnapshot& snapshot, host::SampleRecord& sample, StarField starField,
                           Mask mask, SingleStar singleStar) {
    Color total = backgroundAt(snapshot, (sample.p.y - 0.5) + 0.5);
    const Int32 layerCount = snapshot.layerCount();

    bool singleStars = false;
    for (Int32 i = 0; i < layerCount; ++i) {
        const LayerSettings& L = snapshot.settings[i];
        if (!L.use)
            continue;
        // Every used layer adds its sum, a zero one for other modes (which turns a -0 channel into +0).
        Color sum;
        if (L.mode == MODE_STAR_FIELD) {
            sum = starField(i);
            if (L.mask) {
                const Color m = mask(i);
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
        const Color q = singleStar(i, inCore);
        total = inCore ? q : Color{total.r + q.r, total.g + q.g, total.b + q.b};
    }

    // Most of a night sky is black: its grading was worked out at render start.
    if (isPositiveZero(total.r) && isPositiveZero(total.g) && isPositiveZero(total.b))
        return snapshot.gradedBlack;
    return gradeColor(snapshot, total);
}

} // namespace nightdust::sampling
