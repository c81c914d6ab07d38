#include "render/sky_sphere/sky_mask.h"

#include "render/sky_sphere/sphere_geometry.h"
#include "render/support/unset_values.h"

#include <algorithm>

namespace nightdust {

Vector3 skyDirection(const sphere::Direction& d) {
    return Vector3{d.cosLat * d.sinLon, d.sinLat, -(d.cosLat * d.cosLon)};
}

namespace {

sphere::Direction directionAt(sphere::SpherePoint point) {
    return sphere::directionOf(point.longitude, point.latitude);
}

// What the mask sees of a sample on the sky sphere: its texture point, turned by the layer's mask
// rotation (a mask turned by the rotation shows at u what lies at u - rotation / 2 pi without it), and
// the direction that turned point looks at.
void skyMaskPoint(const RenderLayer& layer, Vector3 uvw, SphereSample& place, Vector3& texture,
                  Vector3& sky) {
    const double rotate = layer.settings.rotate;
    const double u = rotate == 0.0 ? uvw.x : uvw.x - rotate / sphere::TWO_PI;
    sky = rotate == 0.0 ? skyDirection(place.direction())
                        : skyDirection(directionAt(sphere::spherePoint(u, uvw.y)));
    texture = Vector3{u, uvw.y, 0.0};
}

} // namespace

Color sampleSkyMask(const RenderLayer& layer, host::SampleRecord& sample, SphereSample& place) {
    const Vector3 uvw = sample.p;
    host::VolumeData* const volume = sample.vd;

    host::VolumeData sky;
    skyMaskPoint(layer, uvw, place, sample.p, sky.p);
    sample.vd = &sky;

    const Color m = layer.settings.mask->sample(sample);

    sample.p = uvw;
    sample.vd = volume;
    return m;
}

void sampleSkyMasks(const RenderLayer& layer, const Vector3* points, SphereSample* places, int count,
                    Color* out) {
    constexpr int CHUNK = 16;
    for (int first = 0; first < count; first += CHUNK) {
        const int chunk = std::min(CHUNK, count - first);
        Unfilled<Vector3, CHUNK> textureStore, skyStore;
        Vector3* texture = textureStore.at;
        Vector3* sky = skyStore.at;
        for (int i = 0; i < chunk; ++i)
            skyMaskPoint(layer, points[first + i], places[first + i], texture[i], sky[i]);
        host::SampleBlockRecord block;
        block.points = texture;
        block.volumes = sky;
        block.colors = out + first;
        block.count = chunk;
        layer.settings.mask->sampleBlock(block);
    }
}

} // namespace nightdust
