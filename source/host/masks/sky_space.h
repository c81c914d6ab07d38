#pragma once

// Masks in sky space. A shader that samples a Nightdust layer with Sky Sphere on receives, besides its
// texture point, volume data whose position is the unit direction the sample looks at: +Y the zenith,
// u = 0 along -Z, u = 0.25 along +X, u = 0.5 along +Z (the frame of the exports). The built-in masks
// then draw on that direction instead of the texture point, so that they are seamless at u = 0/1 and
// over the poles, and not stretched towards them.

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/nodes/render_records.h"

#include <optional>

namespace host::sky {

// The sample's direction in sky space, made unit length; none when it has no volume data or its
// position has no direction (zero, or not finite).
HOST_API std::optional<Vector3> directionOf(const SampleRecord& sample);

// The texture point of a unit direction: u once around the horizon in [0, 1), v from the zenith (0) to
// the nadir (1).
HOST_API double uOf(Vector3 direction);
HOST_API double vOf(Vector3 direction);

// The unit direction of texture point (u, v).
HOST_API Vector3 directionAt(double u, double v);

// The pole of the great circle that passes through texture point (u, v) heading `rotate` radians from
// +u towards +v there, as a band's centre line on the texture does through its centre.
HOST_API Vector3 greatCirclePole(double u, double v, double rotate);

// The angle between a unit direction and the great circle of a pole, in radians, in [0, pi / 2].
HOST_API double angleFromGreatCircle(Vector3 direction, Vector3 pole);

} // namespace host::sky
