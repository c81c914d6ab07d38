#pragma once

#include "render/render_snapshot.h"
#include "render/sky_sphere/sky_mask.h"
#include "render/sky_sphere/sphere_pass.h"
#include "render/star_light/shading_math.h"
#include "render/stars/stars_light.h"
#include "render/support/per_layer_rooms.h"

namespace nightdust {

// The texture point a sample sees once the sky is turned east about its pole by the sky rotation: what lay
// at u - turn without it, wrapped into [0, 1) so that u = 0 and u = 1 still give the same bits. Every
// layer, its mask and the background are evaluated there, so the whole sky turns as one; without a
// rotation the point is the sample's own, bit for bit.
inline Vector3 turnedSkyPoint(const RenderSnapshot& snapshot, const Vector3& p) {
    return snapshot.skyTurn == 0.0 ? p : Vector3{frac(p.x - snapshot.skyTurn), p.y, p.z};
}

// The star-field sums of a group of neighbouring samples on the sky sphere, sample by sample, each
// layer's stars laid out for the kernel kept from one sample to the next.
class SphereGroupStars {
public:
    using Rooms = LayerRooms<SphereLaneStars>;

    SphereGroupStars(const RenderSnapshot& snapshot, Rooms& rooms, SphereSample* places, int)
        : snapshot_(snapshot), rooms_(rooms), places_(places) {}

    Color starFieldSum(Int32 layer, int s) {
        return sphereLayerSum(snapshot_, layer, places_[s], rooms_.of(layer));
    }

private:
    const RenderSnapshot& snapshot_;
    Rooms& rooms_;
    SphereSample* places_;
};

// The sky sphere: a sample's place is where its texture point lies on the sphere; the stars are the
// sphere's, and the masks look in sky space.
struct SkySphere {
    using Place = SphereSample;
    using GroupStars = SphereGroupStars;

    // The points `count` samples see: turned by the sky rotation into `turned`, or their own without one.
    static const Vector3* seenPoints(const RenderSnapshot& snapshot, const Vector3* points, int count,
                                     Vector3* turned) {
        if (snapshot.skyTurn == 0.0)
            return points;
        for (int s = 0; s < count; ++s)
            turned[s] = turnedSkyPoint(snapshot, points[s]);
        return turned;
    }
    static Place placeOf(const RenderSnapshot&, Vector3 p) {
        return SphereSample(sphere::spherePoint(p.x, p.y));
    }
    static Color starFieldSum(const RenderSnapshot& snapshot, Int32 layer, Place& place) {
        return sphereLayerSum(snapshot, layer, place, nullptr);
    }
    static Color mask(const RenderLayer& layer, host::SampleRecord& sample, Place& place) {
        return sampleSkyMask(layer, sample, place);
    }
    static void masks(const RenderLayer& layer, const Vector3* points, Place* places, int count, Color* out) {
        sampleSkyMasks(layer, points, places, count, out);
    }
    static Color singleStar(const RenderSnapshot& snapshot, Place& place, double w, Int32 layer,
                            bool& inCore) {
        return calcSphereSingleStar(snapshot, place, w, layer, inCore);
    }
    // A `stars` layer's light at texture point p, its stars thinned by the mask where each one lies.
    static Color starsLight(const RenderSnapshot& snapshot, Int32 layer, Vector3 p,
                            const host::SampleFootprint* footprint) {
        const stars::StarsPlan* planned = snapshot.starsPlan(layer);
        if (!planned)
            return Color{};
        const stars::StarsPlan& plan = *planned;
        const sphere::SpherePoint point = sphere::spherePoint(p.x, p.y);
        stars::SphereStarFrame frame;
        frame.rows = plan.sphereRows;
        frame.columns = plan.sphereColumns;
        frame.aim(point.longitude, 0.5 - point.latitude);
        const stars::SampleWindow window = stars::sphereWindow(frame, footprint);
        const RenderLayer rendered = snapshot.layer(layer);
        return stars::starsLightIn(plan, frame, window, [&](const stars::PlacedStar& star, double threshold) {
            return starKept(rendered, star.u, star.v, p.z, threshold);
        });
    }
    // Whether a `stars` layer's mask keeps its star at longitude u (turns) and height z, seen from
    // samples of texture coordinate w.
    static bool starKept(const RenderLayer& rendered, double u, double z, double w, double threshold) {
        if (!rendered.settings.mask)
            return true;
        const double v = host::math::acos(z) / 3.141592653589793;
        host::SampleRecord sample;
        sample.p = Vector3{u, v, w};
        SphereSample place(sphere::SpherePoint{u, 0.5 - v});
        const Color m = sampleSkyMask(rendered, sample, place);
        return stars::keptByMask(threshold, (m.r + m.g + m.b) / 3.0);
    }
};

} // namespace nightdust
