#pragma once

#include "render/simd/gamma_lanes.h"
#include "render/simd/saturation_lanes.h"
#include "render/star_field/lanes/star_lanes.h"

#include <optional>
#include <string_view>

namespace nightdust::lanes {

// How the stars of a pass and the grading's gamma are worked out: one at a time, or several at once with
// the processor's vector unit. Every path gives the same bits. Each kernel for a vector unit lives in a
// file named *_avx2.cpp or *_avx512.cpp, the only files built for that instruction set.
enum class LanePath { Scalar, Avx2, Avx512 };

// The environment variable that picks a path (its names: "scalar", "avx2", "avx512"; "auto" or unset
// for the fastest the processor has). A path the processor lacks gives way to the fastest below it.
inline constexpr const char* LANE_PATH_VARIABLE = "NIGHTDUST_SIMD";

std::string_view lanePathName(LanePath path);
std::optional<LanePath> lanePathNamed(std::string_view name);

// Whether the module was built with the path and the processor (and its system) can run it.
bool lanePathAvailable(LanePath path);

// The path the environment asks for, as far as the processor allows; read at every render start.
LanePath chosenLanePath();

// The star kernel of a path, or null for the scalar one.
StarLaneKernel laneKernel(LanePath path);

// The sky sphere's star kernel of a path, or null for the scalar one.
SphereLaneKernel sphereLaneKernel(LanePath path);

// The gamma kernels for a path, or null for the scalar one. AVX-512 brings nothing to three channels
// (every processor that has it has AVX2), but holds twice the work in flight for a group's.
GammaLaneKernel gammaKernel(LanePath path);
GammaGroupKernel gammaGroupKernel(LanePath path);

// The grading's saturation step on up to eight colours at once for a path, or null for the scalar one.
SaturationLaneKernel saturationKernel(LanePath path);

} // namespace nightdust::lanes
