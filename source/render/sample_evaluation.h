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
    const Vector3 centred{(sample.p.x - 0.5) * snapshot.aspect, -(sample.p.y - 0.5), sample.p.z};
    return sampling::composeSample(
        snapshot, sample, [&](Int32 i) { return starFieldLayerSum(snapshot, i, centred); },
        [&](Int32 i) { return sampleMask(snapshot.layer(i), sample); },
        [&](Int32 i, bool& inCore) { return calcSingleStar(snapshot, centred, i, inCore); });
}

// A block of samples, each as evaluateSample gives it: the host's sample call and its checks paid once
// for the block.
inline void evaluateSamples(const RenderSnapshot& snapshot, host::SampleBlockRecord& block) {
    host::SampleRecord sample;
    for (Int32 i = 0; i < block.count; ++i) {
        sample.p = block.points[i];
        sample.vd = nullptr;
        block.colors[i] = evaluateSample(snapshot, sample);
    }
    block.evaluated = true;
}

} // namespace nightdust
