#pragma once

#include <array>
#include <string_view>

namespace nightdust::app {

// The frame every export shares, OpenEXR's lat-long environment map convention (ImfEnvmap.h), which
// Godot's panorama sky and OpenImageIO's environment lookups read the same way. Right-handed, +Y up.
// The texture wraps the sky sphere: v = 0 at the zenith (+Y), v = 1 at the nadir (-Y), u once around the
// horizon: u = 0.5 looks along +Z, u = 0.25 along +X, u = 0.75 along -X, u = 0 and 1 along -Z, the
// direction a camera of a +Y-up right-handed engine looks by default. Seen from inside, u grows to the
// right (from +X at a quarter towards +Z at the centre), so the panorama is not mirrored.
struct Direction {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct TexturePoint {
    double u = 0.0;
    double v = 0.0;
};

// The texture point a direction looks at; any length but zero. u lies in [0, 1).
TexturePoint texturePointOf(const Direction& d);

// The unit direction of a texture point.
Direction directionOf(const TexturePoint& p);

// Cube faces in the order files, strips and engines list them.
enum class CubeFace { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };
inline constexpr std::array<CubeFace, 6> CUBE_FACES{CubeFace::PositiveX, CubeFace::NegativeX,
                                                    CubeFace::PositiveY, CubeFace::NegativeY,
                                                    CubeFace::PositiveZ, CubeFace::NegativeZ};

// "px", "nx", "py", "ny", "pz", "nz".
std::string_view faceSuffix(CubeFace face);

// A face is the view from the cube's centre along `forward`, unmirrored: image right is `right`, image
// up is `up`. The side faces stand upright (up = +Y); the top face's lower edge and the bottom face's
// upper edge meet the -Z face, so a horizontal cross around -Z stitches on every shared edge. These are
// OpenEXR's cube-map faces, and the usual cube-map faces of a left-handed engine (Unity) whose +Z is
// this frame's -Z.
struct FaceAxes {
    Direction forward;
    Direction right;
    Direction up;
};
FaceAxes faceAxes(CubeFace face);

// The direction through face position (s, t): s from the left edge (0) to the right edge (1), t from the
// top edge (0) to the bottom edge (1). Not normalised: the cube's face at distance 1.
Direction faceDirection(CubeFace face, double s, double t);

// A camera at the centre turned `yaw` degrees from -Z towards +X and raised `pitch` degrees: forward
// (sin yaw cos pitch, sin pitch, -cos yaw cos pitch), right (cos yaw, 0, sin yaw) and up = right x
// forward. `halfWidth` and `halfHeight` are the image's half extents at distance 1: tan(fieldOfView / 2)
// times width / height, and tan(fieldOfView / 2). Sines and cosines are host::math's, the same bits on
// every machine.
struct CameraView {
    FaceAxes axes;
    double halfWidth = 1.0;
    double halfHeight = 1.0;
};
CameraView cameraView(double yaw, double pitch, double fieldOfView, int width, int height);

// The direction through image position (px, py) of a width x height camera image, px from the left
// edge, py from the top edge, in pixels: forward + sx right + sy up with sx = (2 px / width - 1)
// halfWidth and sy = (1 - 2 py / height) halfHeight. Not normalised.
Direction cameraDirection(const CameraView& view, double px, double py, int width, int height);

} // namespace nightdust::app
