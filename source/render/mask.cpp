/*
 * Looks up a layer's mask at a turned position by changing the caller's sample in place, so the
 * sample must not be shared between threads during the call; the layer must have a mask.
 */
#include "mask.h"

namespace nightdust {

namespace {

Vector3 rotated(Vector3 p, double c, double s) {
    return Vector3{c * p.x + s * p.y, c * p.y - s * p.x, 0.0};
}

} // namespace

Color sampleMask(const RenderLayer& layer, host::SampleRecord& sample) {
    const double c = layer.plan.rotateCos;
    const double s = layer.plan.rotateSin;
    const Vector3 uvw = sample.p;
    sample.p = rotated(uvw, c, s);

    host::VolumeData* volume = sample.vd;
    Vector3 position;
    if (volume) {
        position = volume->p;
        volume->p = rotated(position, c, s);
    }

    const Color m = layer.settings.mask->sample(sample);

    sample.p = uvw;
    if (volume)
        volume->p = position;
    return m;
}

} // namespace nightdust
