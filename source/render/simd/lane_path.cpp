/*
 * Settles which vector path to run and hands out the matching kernels as function pointers. A name
 * from the environment is looked up in one table, then lowered until the processor check passes;
 * the kernel getters take the resulting path. Built without NIGHTDUST_X86_LANES, only the scalar
 * path is available and every getter returns null.
 */
#include "render/simd/lane_path.h"

#include <cstdlib>

namespace nightdust::lanes {

namespace {

struct PathName {
    LanePath path;
    std::string_view name;
};
// "auto" has no entry, so it looks up as nullopt like an unknown name. The match is exact: "AVX2"
// is not found either.
constexpr PathName PATH_NAMES[] = {
    {LanePath::Scalar, "scalar"},
    {LanePath::Avx2, "avx2"},
    {LanePath::Avx512, "avx512"},
};

} // namespace

std::string_view lanePathName(LanePath path) {
    for (const PathName& entry : PATH_NAMES)
        if (entry.path == path)
            return entry.name;
    return "scalar";
}

std::optional<LanePath> lanePathNamed(std::string_view name) {
    for (const PathName& entry : PATH_NAMES)
        if (entry.name == name)
            return entry.path;
    return std::nullopt;
}

bool lanePathAvailable(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    __builtin_cpu_init();
#endif
    switch (path) {
    case LanePath::Scalar:
        return true;
#if defined(NIGHTDUST_X86_LANES)
    // The compiler's check also asks the system whether it saves the wider registers.
    case LanePath::Avx2:
        return __builtin_cpu_supports("avx2");
    case LanePath::Avx512:
        return __builtin_cpu_supports("avx512f");
#else
    case LanePath::Avx2:
    case LanePath::Avx512:
        return false;
#endif
    }
    // Reached only by a value outside the enumerators.
    return false;
}

LanePath chosenLanePath() {
    const char* value = std::getenv(LANE_PATH_VARIABLE);
    const std::optional<LanePath> asked = value ? lanePathNamed(value) : std::nullopt;
    // Without a known name the search starts at the top: on a processor with AVX2 but no AVX-512
    // it steps down once and stops at Avx2. It never climbs, so asking for "avx2" cannot give
    // Avx512.
    LanePath path = asked.value_or(LanePath::Avx512);
    while (path != LanePath::Scalar && !lanePathAvailable(path))
        path = path == LanePath::Avx512 ? LanePath::Avx2 : LanePath::Scalar;
    return path;
}

// Does not ask the processor, unlike the gamma and saturation getters, so the path must already be
// an available one, as chosenLanePath returns.
StarLaneKernel laneKernel(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    if (path == LanePath::Avx512)
        return starLanesAvx512;
    if (path == LanePath::Avx2)
        return starLanesAvx2;
#else
    (void)path;
#endif
    return nullptr;
}

SphereLaneKernel sphereLaneKernel(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    if (path == LanePath::Avx512)
        return sphereLanesAvx512;
    if (path == LanePath::Avx2)
        return sphereLanesAvx2;
#else
    (void)path;
#endif
    return nullptr;
}

GammaLaneKernel gammaKernel(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    // Avx512 also lands here, so it is AVX2 that must be present.
    if (path != LanePath::Scalar && lanePathAvailable(LanePath::Avx2))
        return gammaLanesAvx2;
#else
    (void)path;
#endif
    return nullptr;
}

GammaGroupKernel gammaGroupKernel(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    if (path == LanePath::Avx512 && lanePathAvailable(LanePath::Avx512))
        return gammaGroupAvx512;
    // An Avx512 request that failed the test above can still get the AVX2 kernel.
    if (path != LanePath::Scalar && lanePathAvailable(LanePath::Avx2))
        return gammaGroupAvx2;
#else
    (void)path;
#endif
    return nullptr;
}

SaturationLaneKernel saturationKernel(LanePath path) {
#if defined(NIGHTDUST_X86_LANES)
    if (path == LanePath::Avx512 && lanePathAvailable(LanePath::Avx512))
        return saturationLanesAvx512;
    if (path != LanePath::Scalar && lanePathAvailable(LanePath::Avx2))
        return saturationLanesAvx2;
#else
    (void)path;
#endif
    return nullptr;
}

} // namespace nightdust::lanes
