#include "render/sky_sphere/sky_mask.h"

#include "render/sky_sphere/sphere_geometry.h"

namespace nightdust {

namespace {

sphere::Direction directionAt(sphere::SpherePoint point) {
    return sphere::directionOf(point.longitude, point.latitude);
}

} // namespace

Vector3 skyDirection(const sphere::Direction& d) {
    return Vector3{d.cosLat * d.sinLon, d.sinLat, -(d.cosLat * d.cosLon)};
}

Color sampleSkyMask(const RenderLayer& layer, host::SampleRecord& sample, SphereSample& place) {
    const Vector3 uvw = sample.p;
    host::VolumeData* const volume = sample.vd;

    // A mask turned by the rotation shows at u what lies at u - rotation / 2 pi without it.
    const double rotate = layer.settings.rotate;
    const double u = rotate == 0.0 ? uvw.x : uvw.x - rotate / sphere::TWO_PI;
    host::VolumeData sky;
    sky.p = rotate == 0.0 ? skyDirection(place.direction())
                          : skyDirection(directionAt(sphere::spherePoint(u, uvw.y)));
    sample.p = Vector3{u, uvw.y, 0.0};
    sample.vd = &sky;

    const Color m = layer.settings.mask->sample(sample);

    sample.p = uvw;
    sample.vd = volume;
    return m;
}

} // namespace nightdust
