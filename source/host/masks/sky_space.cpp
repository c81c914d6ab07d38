#include "host/masks/sky_space.h"

#include "host/maths/inverse_trig.h"
#include "host/maths/portable_math.h"

#include <cmath>

namespace host::sky {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

double dot(Vector3 a, Vector3 b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

} // namespace

std::optional<Vector3> directionOf(const SampleRecord& sample) {
    if (sample.vd == nullptr)
        return std::nullopt;
    const Vector3 p = sample.vd->p;
    const double length = std::sqrt(dot(p, p));
    if (!(length > 0.0) || !std::isfinite(length))
        return std::nullopt;
    return Vector3{p.x / length, p.y / length, p.z / length};
}

double uOf(Vector3 d) {
    const double u = math::atan2(d.x, -d.z) / TWO_PI;
    return u < 0.0 ? u + 1.0 : u;
}

double vOf(Vector3 d) {
    return math::acos(d.y) / PI;
}

namespace {

// The sines and cosines of a texture point's longitude and latitude.
struct SkyAngles {
    double cosLon, sinLon, cosLat, sinLat;
};

SkyAngles anglesAt(double u, double v) {
    const double longitude = TWO_PI * u;
    const double latitude = PI * (0.5 - v);
    return {math::cos(longitude), math::sin(longitude), math::cos(latitude), math::sin(latitude)};
}

Vector3 directionOfAngles(const SkyAngles& a) {
    return Vector3{a.cosLat * a.sinLon, a.sinLat, -(a.cosLat * a.cosLon)};
}

} // namespace

Vector3 directionAt(double u, double v) {
    return directionOfAngles(anglesAt(u, v));
}

Vector3 greatCirclePole(double u, double v, double rotate) {
    const SkyAngles a = anglesAt(u, v);
    const Vector3 centre = directionOfAngles(a);
    // The unit directions of growing u (east) and growing v (south) at the centre.
    const Vector3 east{a.cosLon, 0.0, a.sinLon};
    const Vector3 south{a.sinLat * a.sinLon, -a.cosLat, -(a.sinLat * a.cosLon)};
    const double c = math::cos(rotate), s = math::sin(rotate);
    const Vector3 heading{c * east.x + s * south.x, c * east.y + s * south.y, c * east.z + s * south.z};
    // Both are unit and at right angles, so their cross product is the unit pole.
    return Vector3{centre.y * heading.z - centre.z * heading.y, centre.z * heading.x - centre.x * heading.z,
                   centre.x * heading.y - centre.y * heading.x};
}

double angleFromGreatCircle(Vector3 direction, Vector3 pole) {
    return math::asin(std::fabs(dot(direction, pole)));
}

} // namespace host::sky
