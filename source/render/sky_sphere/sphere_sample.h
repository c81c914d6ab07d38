#pragma once

#include "nightdust_ids.h"
#include "render/block_colors.h"
#include "render/grading.h"
#include "render/group_masks.h"
#include "render/mask.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/sky_sphere/sky_mask.h"
#include "render/sky_sphere/sphere_pass.h"

#include <algorithm>

namespace nightdust {

// The finished colour of one sample with Sky Sphere on: as a flat sample (background along v, star
// fields masked, single stars over them, grading), but with the stars of the sky sphere and the masks in
// sky space. The caller has checked that the background is ready.
inline Color evaluateSphereSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    const double w = sample.p.z;
    SphereSample place(sphere::spherePoint(sample.p.x, sample.p.y));
    return sampling::composeSample(
        snapshot, sample, [&](Int32 i) { return sphereStarFieldLayerSum(snapshot, i, place); },
        [&](Int32 i) { return sampleSkyMask(snapshot.layer(i), sample, place); },
        [&](Int32 i, bool& inCore) { return calcSphereSingleStar(snapshot, place, w, i, inCore); });
}

// A block of samples with Sky Sphere on, each as evaluateSphereSample gives it, with the masks of each
// group of neighbouring samples (a pixel's sub-samples, most often) sampled together and the block's
// colours graded several at a time. The caller has checked that the background is ready.
inline void evaluateSphereSamples(const RenderSnapshot& snapshot, host::SampleBlockRecord& block) {
    constexpr int GROUP = GroupMasks::MAX_SAMPLES;
    BlockColors colors(snapshot, block.colors);
    LayerRooms<SphereLaneStars> stars;
    for (Int32 first = 0; first < block.count; first += GROUP) {
        const int samples = static_cast<int>(std::min<Int32>(GROUP, block.count - first));
        const Vector3* points = block.points + first;
        // A short group repeats its last place, which nothing reads.
        const auto placeOf = [&](int s) {
            const Vector3 p = points[std::min(s, samples - 1)];
            return SphereSample(sphere::spherePoint(p.x, p.y));
        };
        SphereSample places[GROUP] = {placeOf(0), placeOf(1), placeOf(2), placeOf(3)};
        GroupMasks masks;
        // Layer `layer`'s mask in sky space at sample s, sampled for the group as one block (past the
        // layers a group keeps, for the sample alone).
        const auto maskOf = [&](Int32 layer, int s) {
            if (layer >= GroupMasks::MAX_LAYERS) {
                host::SampleRecord sample;
                sample.p = points[s];
                return sampleSkyMask(snapshot.layer(layer), sample, places[s]);
            }
            return masks.of(layer, s, [&](int from, Color* out) {
                sampleSkyMasks(snapshot.layer(layer), points + from, places + from, samples - from, out);
            });
        };
        colors.addGroup(
            first, points, samples,
            [&](Int32 i, int s) { return sphereLayerSum(snapshot, i, places[s], stars); }, maskOf,
            [&](Int32 i, int s, bool& inCore) {
                return calcSphereSingleStar(snapshot, places[s], points[s].z, i, inCore);
            });
    }
    colors.finish();
    block.evaluated = true;
}

} // namespace nightdust
