#pragma once

#include "nightdust_ids.h"
#include "render/block_colors.h"
#include "render/grading.h"
#include "render/group_masks.h"
#include "render/layer_rooms.h"
#include "render/mask.h"
#include "render/render_snapshot.h"
#include "render/sample_parts.h"
#include "render/single_star.h"
#include "render/sky_sphere/sphere_sample.h"
#include "render/star_field/culled_group.h"
#include "render/star_field/layer_sum.h"
#include "render/unfilled.h"

#include <algorithm>
#include <cstdint>

namespace nightdust {

// The texture point (u, v, w) centred and stretched by the aspect: ((u - 0.5) aspect, -(v - 0.5), w).
inline Vector3 centredPoint(const RenderSnapshot& snapshot, Vector3 p) {
    return Vector3{(p.x - 0.5) * snapshot.aspect, -(p.y - 0.5), p.z};
}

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
    const Vector3 centred = centredPoint(snapshot, sample.p);
    return sampling::composeSample(
        snapshot, sample, [&](Int32 i) { return starFieldLayerSum(snapshot, i, centred); },
        [&](Int32 i) { return sampleMask(snapshot.layer(i), sample); },
        [&](Int32 i, bool& inCore) { return calcSingleStar(snapshot, centred, i, inCore); });
}

// Whether a sample's colour is the same whatever its volume data: with Sky Sphere on, a sample looks
// where its texture point does (its masks are given that direction), and without a background every
// sample is black. On the flat texture the masks see the volume position.
inline bool volumesTakeNoPart(const RenderSnapshot& snapshot) {
    return snapshot.skySphere || !snapshot.backgroundReady;
}

// The cells each star-field layer's last group of samples read, for the vector kernel.
using BlockCells = LayerRooms<lanes::SharedCells>;

// The star-field layers and masks of a group of neighbouring samples worked out together: such samples
// (a pixel's sub-samples, most often) read the same cells, which the vector kernel then reads once and a
// layer that culls by reach looks up once, and a mask that can sample them together does. Layers past
// the first MAX_LAYERS go sample by sample.
class SampleGroup {
public:
    static constexpr Int32 MAX_LAYERS = BlockCells::MAX_LAYERS;
    static_assert(GroupMasks::MAX_SAMPLES == lanes::GROUP_SIZE);

    SampleGroup(const RenderSnapshot& snapshot, BlockCells& cells, const Vector3* points,
                const Vector3* centred, int samples)
        : snapshot_(snapshot), cells_(cells), points_(points), centred_(centred), samples_(samples) {}

    // Layer `layer`'s mask at sample s of the group, the group's masks sampled as one block.
    Color maskOf(Int32 layer, int s) {
        if (layer >= GroupMasks::MAX_LAYERS) {
            host::SampleRecord sample;
            sample.p = points_[s];
            return sampleMask(snapshot_.layer(layer), sample);
        }
        return masks_.of(layer, s, [&](int from, Color* out) {
            sampleMasks(snapshot_.layer(layer), points_ + from, samples_ - from, out);
        });
    }

    // Layer `layer`'s sum at sample s of the group: worked out for samples s onwards the first time one
    // of them asks (every sample asks for every star-field layer it uses, in layer order).
    Color starFieldSum(Int32 layer, int s) {
        const auto lane = static_cast<std::size_t>(layer);
        if (layer >= MAX_LAYERS)
            return starFieldLayerSum(snapshot_, layer, centred_[s]);
        if (!snapshot_.starLanes || snapshot_.laneLayers[lane].passes == 0) {
            if (!culledTogether(layer))
                return starFieldLayerSum(snapshot_, layer, centred_[s]);
            if (!(done_ >> layer & 1u)) {
                culledLayerSums(snapshot_, layer, centred_ + s, samples_ - s, sums_.at[layer] + s);
                done_ |= 1u << layer;
            }
            return sums_.at[layer][s];
        }
        if (!(done_ >> layer & 1u)) {
            lanes::SharedCells* shared = cells_.of(layer);
            if (!shared)
                return starFieldLayerSum(snapshot_, layer, centred_[s]);
            laneLayerSums(snapshot_.cells, snapshot_.cells.blocksOf(layer), snapshot_.starLanes,
                          snapshot_.laneLayers[lane], snapshot_.layer(layer), centred_ + s, samples_ - s,
                          *shared, sums_.at[layer] + s);
            done_ |= 1u << layer;
        }
        return sums_.at[layer][s];
    }

private:
    // Whether the layer's samples go through culledLayerSums. Culling by reach needs colours that were
    // prepared (LayerPlan::zeroWeightAddsNothing), so such a layer's gradient is ready.
    bool culledTogether(Int32 layer) const {
        const LayerPlan& plan = snapshot_.plans[layer];
        return plan.cullByReach && plan.passCount <= PLANNED_PASSES;
    }

    const RenderSnapshot& snapshot_;
    BlockCells& cells_;
    const Vector3* points_;
    const Vector3* centred_;
    int samples_;
    std::uint32_t done_ = 0;
    // Written before they are read (done_ says which).
    Unfilled<Color[lanes::GROUP_SIZE], MAX_LAYERS> sums_;
    GroupMasks masks_;
};

// A block of samples, each as evaluateSample gives it: the host's sample call and its checks paid once
// for the block, on the flat texture each group of neighbouring samples' star fields and masks worked out
// together, and the block's colours graded several at a time.
inline void evaluateSamples(const RenderSnapshot& snapshot, host::SampleBlockRecord& block) {
    if (snapshot.backgroundReady && snapshot.skySphere) {
        evaluateSphereSamples(snapshot, block);
        return;
    }
    host::SampleRecord sample;
    if (!snapshot.backgroundReady) {
        for (Int32 i = 0; i < block.count; ++i) {
            sample.p = block.points[i];
            sample.vd = nullptr;
            block.colors[i] = evaluateSample(snapshot, sample);
        }
        block.evaluated = true;
        return;
    }
    BlockCells cells;
    BlockColors colors(snapshot, block.colors);
    for (Int32 first = 0; first < block.count; first += lanes::GROUP_SIZE) {
        const int samples = static_cast<int>(std::min<Int32>(lanes::GROUP_SIZE, block.count - first));
        Unfilled<Vector3, lanes::GROUP_SIZE> centredStore;
        Vector3* centred = centredStore.at;
        for (int s = 0; s < samples; ++s)
            centred[s] = centredPoint(snapshot, block.points[first + s]);
        SampleGroup group(snapshot, cells, block.points + first, centred, samples);
        colors.addGroup(
            first, block.points + first, samples, [&](Int32 i, int s) { return group.starFieldSum(i, s); },
            [&](Int32 i, int s) { return group.maskOf(i, s); },
            [&](Int32 i, int s, bool& inCore) { return calcSingleStar(snapshot, centred[s], i, inCore); });
    }
    colors.finish();
    block.evaluated = true;
}

} // namespace nightdust
