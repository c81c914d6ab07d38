#pragma once

#include "render/composing.h"
#include "render/geometry/flat_texture.h"
#include "render/grading/block_colors.h"
#include "render/masks/group_masks.h"
#include "render/render_snapshot.h"
#include "render/sky_sphere/sphere_sample.h"

#include <algorithm>

namespace nightdust {

// The finished colour of one sample on a geometry (FlatTexture or SkySphere): background, star-field
// layers (masked), single stars, grading. The caller has checked that the background is ready.
template <class Geometry>
[[gnu::always_inline]] inline Color evaluateOn(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    const Vector3 given = sample.p;
    Vector3 turned;
    sample.p = *Geometry::seenPoints(snapshot, &given, 1, &turned);
    // Taken before a mask moves the sample (it is put back before the mask returns).
    const double w = sample.p.z;
    typename Geometry::Place place = Geometry::placeOf(snapshot, sample.p);
    const Color color = sampling::composeSample(
        snapshot, sample, [&](Int32 i) { return Geometry::starFieldSum(snapshot, i, place); },
        [&](Int32 i) { return Geometry::mask(snapshot.layer(i), sample, place); },
        [&](Int32 i, bool& inCore) { return Geometry::singleStar(snapshot, place, w, i, inCore); },
        [&](Int32 i) { return Geometry::starsLight(snapshot, i, sample.p, nullptr); });
    sample.p = given;
    return color;
}

// The finished colour of one sample: background, star-field layers (masked), single stars, grading.
// Reads only the snapshot; called from all render threads at once. The sample's coordinates are
// changed while a mask is sampled and put back before the call returns. Inline, so that the sample
// path is one call from the host's shader node on.
inline Color evaluateSample(const RenderSnapshot& snapshot, host::SampleRecord& sample) {
    // The background gradient was prepared once for the render (from a fresh record naming the
    // render's document); a failed preparation makes every sample black and ungraded. A null background
    // gradient prepares to empty render data, which samples black: the sample is still graded.
    // Colours and gradients are used as stored, also in linear workflow.
    if (!snapshot.backgroundReady)
        return Color{};
    return snapshot.skySphere ? evaluateOn<SkySphere>(snapshot, sample)
                              : evaluateOn<FlatTexture>(snapshot, sample);
}

// Whether a sample's colour is the same whatever its volume data: with Sky Sphere on, a sample looks
// where its texture point does (its masks are given that direction), and without a background every
// sample is black. On the flat texture the masks see the volume position.
inline bool volumesTakeNoPart(const RenderSnapshot& snapshot) {
    return snapshot.skySphere || !snapshot.backgroundReady;
}

// A block of samples on a geometry, each as evaluateOn gives it: each group of neighbouring samples (a
// pixel's sub-samples, most often) has its star fields worked out together as far as the geometry can
// and its masks sampled as one block, and the block's colours are graded several at a time. The caller
// has checked that the background is ready.
template <class Geometry>
inline void evaluateGroupsOn(const RenderSnapshot& snapshot, host::SampleBlockRecord& block) {
    constexpr int GROUP = lanes::GROUP_SIZE;
    static_assert(GroupMasks::MAX_SAMPLES == GROUP && GROUP == 4);
    typename Geometry::GroupStars::Rooms rooms;
    BlockColors colors(snapshot, block.colors);
    for (Int32 first = 0; first < block.count; first += GROUP) {
        const int samples = static_cast<int>(std::min<Int32>(GROUP, block.count - first));
        Vector3 turned[GROUP];
        const Vector3* points = Geometry::seenPoints(snapshot, block.points + first, samples, turned);
        // A short group repeats its last place, which nothing reads.
        const auto placeOf = [&](int s) {
            return Geometry::placeOf(snapshot, points[std::min(s, samples - 1)]);
        };
        typename Geometry::Place places[GROUP] = {placeOf(0), placeOf(1), placeOf(2), placeOf(3)};
        typename Geometry::GroupStars stars(snapshot, rooms, places, samples);
        GroupMasks masks;
        // Layer `layer`'s mask at sample s, sampled for the group as one block (past the layers a group
        // keeps, for the sample alone).
        const auto maskOf = [&](Int32 layer, int s) {
            if (layer >= GroupMasks::MAX_LAYERS) {
                host::SampleRecord sample;
                sample.p = points[s];
                return Geometry::mask(snapshot.layer(layer), sample, places[s]);
            }
            return masks.of(layer, s, [&](int from, Color* out) {
                Geometry::masks(snapshot.layer(layer), points + from, places + from, samples - from, out);
            });
        };
        colors.addGroup(
            first, points, samples, [&](Int32 i, int s) { return stars.starFieldSum(i, s); }, maskOf,
            [&](Int32 i, int s, bool& inCore) {
                return Geometry::singleStar(snapshot, places[s], points[s].z, i, inCore);
            },
            [&](Int32 i, int s) {
                return Geometry::starsLight(snapshot, i, points[s],
                                            block.footprints ? block.footprints + first + s : nullptr);
            });
    }
    colors.finish();
}

// A block of samples, each as evaluateSample gives it: the host's sample call and its checks paid once
// for the block.
inline void evaluateSamples(const RenderSnapshot& snapshot, host::SampleBlockRecord& block) {
    if (!snapshot.backgroundReady) {
        for (Int32 i = 0; i < block.count; ++i)
            block.colors[i] = Color{};
    } else if (snapshot.skySphere) {
        evaluateGroupsOn<SkySphere>(snapshot, block);
    } else {
        evaluateGroupsOn<FlatTexture>(snapshot, block);
    }
    block.evaluated = true;
}

} // namespace nightdust
