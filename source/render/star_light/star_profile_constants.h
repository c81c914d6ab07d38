#pragma once

// The numbers of a star's profile (core disc, glow halo, flare streaks), shared by the scalar star
// path and the vector kernels. Plain constants only: the kernels are built for instruction sets the
// rest of the module may not use.

namespace nightdust::profile {

inline constexpr double CORE_COEFFICIENT = 0.05; // the core ratio g = CORE_COEFFICIENT / d
inline constexpr double CORE_THRESHOLD = 2.0;    // inside the core where g reaches it
inline constexpr double STREAK_WIDTH_GAIN = 10000.0;
inline constexpr double STREAK_LENGTH_GAIN = 20.0;
inline constexpr double SINGLE_STREAK_HALF_WIDTH = 0.01;
// The double values of sin and cos of pi/4 (they differ in the last bit).
inline constexpr double SIN_QUARTER_PI = 0.7071067811865475;
inline constexpr double COS_QUARTER_PI = 0.7071067811865476;

} // namespace nightdust::profile
