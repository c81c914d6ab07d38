#include "render/star_population/diffraction_spikes.h"

#include <host/maths/portable_math.h>

#include <algorithm>

namespace nightdust::stars {

namespace {

inline constexpr double PI = 3.141592653589793;

// The range of t for which t * direction lies in [low, high), or an empty one; a direction of exactly
// zero keeps the whole line where 0 itself lies in the range.
bool clipToRange(double direction, double low, double high, double& from, double& to) {
    if (direction == 0.0) {
        if (low <= 0.0 && 0.0 < high)
            return true;
        return false;
    }
    const double a = low / direction;
    const double b = high / direction;
    from = std::max(from, std::min(a, b));
    to = std::min(to, std::max(a, b));
    return from < to;
}

// The share of one spike's light from its centre out to a distance u of its length: the integral of
// the taper 2 (1 - u).
double taperedShare(double u) {
    return u * (2.0 - u);
}

} // namespace

SpikeShape makeSpikeShape(const SpikeSettings& settings) {
    SpikeShape shape;
    shape.count = std::clamp(settings.count, 0, MOST_SPIKES);
    for (int k = 0; k < shape.count; ++k) {
        const double angle = settings.angle * (PI / 180.0) + k * (2.0 * PI / shape.count);
        shape.directionX[k] = host::math::cos(angle);
        shape.directionY[k] = host::math::sin(angle);
    }
    return shape;
}

double spikeLengthOf(const SpikeSettings& settings, double magnitude) {
    return settings.lengthAtMagnitudeZero * host::math::pow(10.0, -0.4 * settings.lengthGrowth * magnitude);
}

double spikeFractionInBox(const SpikeShape& shape, double length, PixelBox box) {
    if (shape.count == 0 || !(length > 0.0))
        return 0.0;
    double sum = 0.0;
    for (int k = 0; k < shape.count; ++k) {
        double from = 0.0;
        double to = length;
        if (!clipToRange(shape.directionX[k], box.left, box.right, from, to))
            continue;
        if (!clipToRange(shape.directionY[k], box.bottom, box.top, from, to))
            continue;
        sum += taperedShare(to / length) - taperedShare(from / length);
    }
    return sum / shape.count;
}

} // namespace nightdust::stars
