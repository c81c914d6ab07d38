/*
 * Turns texture points by the layer's planned cosine and sine and asks its mask for colours,
 * either through the caller's own sample record or in blocks from a local copy of the points. Both
 * ways need a layer that has a mask.
 */
#include "render/masks/mask.h"

#include "render/support/unset_values.h"

#include <algorithm>

namespace nightdust {

namespace {

// With c = 0 and s = 1, (1, 0) goes to (0, -1); z is dropped.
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

void sampleMasks(const RenderLayer& layer, const Vector3* points, int count, Color* out) {
    constexpr int CHUNK = 16;
    const double c = layer.plan.rotateCos;
    const double s = layer.plan.rotateSin;
    for (int first = 0; first < count; first += CHUNK) {
        Unfilled<Vector3, CHUNK> turnedStore;
        Vector3* turned = turnedStore.at;
        // A count of 40 runs as 16, 16 and 8; a count of 0 never calls the mask.
        const int chunk = std::min(CHUNK, count - first);
        for (int i = 0; i < chunk; ++i)
            turned[i] = rotated(points[first + i], c, s);
        host::SampleBlockRecord block;
        block.points = turned;
        // Colours land straight in the caller's array, which needs room for `count` of them.
        block.colors = out + first;
        block.count = chunk;
        layer.settings.mask->sampleBlock(block);
    }
}

} // namespace nightdust
