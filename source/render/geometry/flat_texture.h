#pragma once

#include "render/masks/mask.h"
#include "render/render_snapshot.h"
#include "render/single_stars/single_star.h"
#include "render/star_field/culled_group.h"
#include "render/star_field/star_field_sum.h"
#include "render/stars/stars_light.h"
#include "render/support/per_layer_rooms.h"
#include "render/support/unset_values.h"

#include <cstdint>

namespace nightdust {

// The star-field sums of a group of neighbouring samples on the flat texture, worked out together: such
// samples (a pixel's sub-samples, most often) read the same cells, which the vector kernel then reads
// once and a layer that culls by reach looks up once. Layers past the first MAX_LAYERS go sample by
// sample.
class FlatGroupStars {
public:
    using Rooms = LayerRooms<lanes::SharedCells>;
    static constexpr Int32 MAX_LAYERS = Rooms::MAX_LAYERS;

    FlatGroupStars(const RenderSnapshot& snapshot, Rooms& cells, const Vector3* centred, int samples)
        : snapshot_(snapshot), cells_(cells), centred_(centred), samples_(samples) {}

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
    Rooms& cells_;
    const Vector3* centred_;
    int samples_;
    std::uint32_t done_ = 0;
    // Written before they are read (done_ says which).
    Unfilled<Color[lanes::GROUP_SIZE], MAX_LAYERS> sums_;
};

// The flat texture: a sample's place is its texture point (u, v, w) centred and stretched by the
// aspect, ((u - 0.5) aspect, -(v - 0.5), w); its masks see the sample as the host gave it.
struct FlatTexture {
    using Place = Vector3;
    using GroupStars = FlatGroupStars;

    // The flat texture is never turned: samples see their own points.
    static const Vector3* seenPoints(const RenderSnapshot&, const Vector3* points, int, Vector3*) {
        return points;
    }
    static Place placeOf(const RenderSnapshot& snapshot, Vector3 p) {
        return Vector3{(p.x - 0.5) * snapshot.aspect, -(p.y - 0.5), p.z};
    }
    static Color starFieldSum(const RenderSnapshot& snapshot, Int32 layer, Place& place) {
        return starFieldLayerSum(snapshot, layer, place);
    }
    static Color mask(const RenderLayer& layer, host::SampleRecord& sample, Place&) {
        return sampleMask(layer, sample);
    }
    static void masks(const RenderLayer& layer, const Vector3* points, Place*, int count, Color* out) {
        sampleMasks(layer, points, count, out);
    }
    static Color singleStar(const RenderSnapshot& snapshot, Place& place, double, Int32 layer, bool& inCore) {
        return calcSingleStar(snapshot, place, layer, inCore);
    }
    // A `stars` layer's light at texture point p, its stars thinned by the mask where each one lies.
    static Color starsLight(const RenderSnapshot& snapshot, Int32 layer, Vector3 p,
                            const host::SampleFootprint* footprint) {
        const stars::StarsPlan* planned = snapshot.starsPlan(layer);
        if (!planned)
            return Color{};
        const stars::StarsPlan& plan = *planned;
        stars::FlatStarFrame frame;
        frame.cells = plan.flatCells;
        frame.u = p.x;
        frame.v = p.y;
        const stars::SampleWindow window = stars::flatWindow(frame, footprint);
        const RenderLayer rendered = snapshot.layer(layer);
        return stars::starsLightIn(plan, frame, window, [&](const stars::PlacedStar& star, double threshold) {
            if (!rendered.settings.mask)
                return true;
            host::SampleRecord sample;
            sample.p = Vector3{star.u, star.v, p.z};
            const Color m = sampleMask(rendered, sample);
            return stars::keptByMask(threshold, (m.r + m.g + m.b) / 3.0);
        });
    }
};

} // namespace nightdust
