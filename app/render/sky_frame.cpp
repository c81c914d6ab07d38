/*
 * Converts between directions and texture points, and builds the directions seen through cube
 * faces and camera images. faceDirection and cameraDirection both add multiples of a right and an
 * up axis to a forward axis and leave the sum unnormalised; texturePointOf divides by the length
 * itself, so their results can go straight into it.
 */
#include "app/render/sky_frame.h"

#include <host/maths/portable_math.h>

#include <cmath>

namespace nightdust::app {

namespace {

constexpr double PI = 3.141592653589793;

} // namespace

TexturePoint texturePointOf(const Direction& d) {
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Clamped: a rounded y / length just beyond ±1 would give NaN.
    const double cosPolar = std::fmax(-1.0, std::fmin(1.0, d.y / length));
    // The longitude atan2(x, z) is 0 along +Z, a quarter turn along +X; the texture runs from +pi at
    // u = 0 to -pi at u = 1.
    double u = 0.5 - std::atan2(d.x, d.z) / (2.0 * PI);
    // atan2 gives -pi for x = -0.0 with z negative, which makes u exactly 1. That is the same
    // direction as u = 0, so it wraps to keep u below 1.
    if (u >= 1.0)
        u -= 1.0;
    if (u < 0.0)
        u += 1.0;
    return TexturePoint{u, std::acos(cosPolar) / PI};
}

// Inverts texturePointOf: u = 0.25, v = 0.5 gives a polar angle and a longitude of pi / 2, hence
// +X up to rounding.
Direction directionOf(const TexturePoint& p) {
    const double polar = PI * p.v;
    const double longitude = 2.0 * PI * (0.5 - p.u);
    return Direction{std::sin(polar) * std::sin(longitude), std::cos(polar),
                     std::sin(polar) * std::cos(longitude)};
}

std::string_view faceSuffix(CubeFace face) {
    switch (face) {
    case CubeFace::PositiveX:
        return "px";
    case CubeFace::NegativeX:
        return "nx";
    case CubeFace::PositiveY:
        return "py";
    case CubeFace::NegativeY:
        return "ny";
    case CubeFace::PositiveZ:
        return "pz";
    case CubeFace::NegativeZ:
        break;
    }
    return "nz";
}

// On every face right is forward x up. Negating a single axis would break that and mirror the
// face.
FaceAxes faceAxes(CubeFace face) {
    switch (face) {
    case CubeFace::PositiveX:
        return {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    case CubeFace::NegativeX:
        return {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    case CubeFace::PositiveY:
        return {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    case CubeFace::NegativeY:
        return {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
    case CubeFace::PositiveZ:
        return {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
    case CubeFace::NegativeZ:
        break;
    }
    return {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
}

Direction faceDirection(CubeFace face, double s, double t) {
    const FaceAxes a = faceAxes(face);
    const double across = 2.0 * s - 1.0;
    // t grows downwards while up points upwards, hence the flip. On the +X face s = 1, t = 0 gives
    // (1, 1, 1), a corner of the cube.
    const double upward = 1.0 - 2.0 * t;
    return Direction{a.forward.x + across * a.right.x + upward * a.up.x,
                     a.forward.y + across * a.right.y + upward * a.up.y,
                     a.forward.z + across * a.right.z + upward * a.up.z};
}

CameraView cameraView(double yaw, double pitch, double fieldOfView, int width, int height) {
    const double a = yaw * (PI / 180.0);
    const double e = pitch * (PI / 180.0);
    // Halves the angle and converts it to radians in one factor: 90 degrees becomes pi / 4.
    const double half = fieldOfView * (PI / 360.0);
    const double sinA = host::math::sin(a), cosA = host::math::cos(a);
    const double sinE = host::math::sin(e), cosE = host::math::cos(e);
    CameraView view;
    const Direction f{sinA * cosE, sinE, -cosA * cosE};
    // Right has no y part and ignores pitch, so the horizon stays level and the axis remains
    // defined when looking straight up or down.
    const Direction r{cosA, 0.0, sinA};
    view.axes.forward = f;
    view.axes.right = r;
    view.axes.up = Direction{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
    // The tangent is formed from host::math's sine and cosine. The field of view must stay below
    // 180 degrees, where the cosine reaches zero.
    view.halfHeight = host::math::sin(half) / host::math::cos(half);
    view.halfWidth = view.halfHeight * (static_cast<double>(width) / static_cast<double>(height));
    return view;
}

Direction cameraDirection(const CameraView& view, double px, double py, int width, int height) {
    const double sx = (2.0 * px / width - 1.0) * view.halfWidth;
    const double sy = (1.0 - 2.0 * py / height) * view.halfHeight;
    const FaceAxes& a = view.axes;
    return Direction{a.forward.x + sx * a.right.x + sy * a.up.x, a.forward.y + sx * a.right.y + sy * a.up.y,
                     a.forward.z + sx * a.right.z + sy * a.up.z};
}

} // namespace nightdust::app
