#pragma once

#include "nightdust_ids.h"
#include "render/grading.h"
#include "render/mask.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/sky_sphere/sky_mask.h"
#include "render/sky_sphere/sphere_pass.h"

#include <algorithm>
#include <cstdint>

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

// The masks of a group of neighbouring samples on the sky sphere (a pixel's sub-samples, most often),
// sampled together: a layer's mask is sampled for samples s onwards the first time one of them asks
// (every sample asks for the same layers' masks), as one block for the mask shader. Layers past the
// first MAX_LAYERS go sample by sample.
class SphereMaskGroup {
public:
    static constexpr Int32 MAX_LAYERS = 32;
    static constexpr int MAX_SAMPLES = 4;

    SphereMaskGroup(const RenderSnapshot& snapshot, const Vector3* points, SphereSample* places, int samples)
        : snapshot_(snapshot), points_(points), places_(places), samples_(samples) {}

    Color maskOf(Int32 layer, host::SampleRecord& sample, int s) {
        if (layer >= MAX_LAYERS)
            return sampleSkyMask(snapshot_.layer(layer), sample, places_[s]);
        if (!(done_ >> layer & 1u)) {
            sampleSkyMasks(snapshot_.layer(layer), points_ + s, places_ + s, samples_ - s,
                           masks_.of[layer] + s);
            done_ |= 1u << layer;
        }
        return masks_.of[layer][s];
    }

private:
    const RenderSnapshot& snapshot_;
    const Vector3* points_;
    SphereSample* places_;
    int samples_;
    std::uint32_t done_ = 0;
    // Written before they are read (done_ says which): a group's 3 KB are not cleared for nothing.
    union Masks {
        Masks() {}
        Color of[MAX_LAYERS][MAX_SAMPLES];
    } masks_;
};

// A block of samples with Sky Sphere on, each as evaluateSphereSample gives it, with the masks of each
// group of neighbouring samples sampled together. The caller has checked that the background is ready.
inline void evaluateSphereSamples(const RenderSnapshot& snapshot, host::SampleBlockRecord& block) {
    constexpr int GROUP = SphereMaskGroup::MAX_SAMPLES;
    host::SampleRecord sample;
    for (Int32 first = 0; first < block.count; first += GROUP) {
        const int samples = static_cast<int>(std::min<Int32>(GROUP, block.count - first));
        const Vector3* points = block.points + first;
        // A short group repeats its last place, which nothing reads.
        const auto placeOf = [&](int s) {
            const Vector3 p = points[std::min(s, samples - 1)];
            return SphereSample(sphere::spherePoint(p.x, p.y));
        };
        SphereSample places[GROUP] = {placeOf(0), placeOf(1), placeOf(2), placeOf(3)};
        SphereMaskGroup masks(snapshot, points, places, samples);
        for (int s = 0; s < samples; ++s) {
            sample.p = points[s];
            sample.vd = nullptr;
            const double w = sample.p.z;
            block.colors[first + s] = sampling::composeSample(
                snapshot, sample, [&](Int32 i) { return sphereStarFieldLayerSum(snapshot, i, places[s]); },
                [&](Int32 i) { return masks.maskOf(i, sample, s); },
                [&](Int32 i, bool& inCore) {
                    return calcSphereSingleStar(snapshot, places[s], w, i, inCore);
                });
        }
    }
    block.evaluated = true;
}

} // namespace nightdust
