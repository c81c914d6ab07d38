#pragma once

#include "render/simd/lane_path.h"
#include "scoped_environment.h"

#include <ostream>
#include <string>

namespace nightdust::testsupport {

// Sets the variable that picks how stars are worked out for as long as it lives, and puts back what
// was there before (render start reads it, so a test sets it before the scenes begin). A null value
// unsets it.
class ForcedLanePathVariable : ScopedEnvironmentVariable {
public:
    explicit ForcedLanePathVariable(const char* value)
        : ScopedEnvironmentVariable(lanes::LANE_PATH_VARIABLE, value) {}
    explicit ForcedLanePathVariable(lanes::LanePath path)
        : ForcedLanePathVariable(std::string(lanes::lanePathName(path)).c_str()) {}
};

inline constexpr lanes::LanePath ALL_LANE_PATHS[] = {lanes::LanePath::Scalar, lanes::LanePath::Avx2,
                                                     lanes::LanePath::Avx512};

// The path's name in test names and messages ("scalar", "avx2", "avx512").
inline std::string lanePathLabel(lanes::LanePath path) {
    return std::string(lanes::lanePathName(path));
}

} // namespace nightdust::testsupport

namespace nightdust::lanes {
// Lets gtest print a path by its name.
inline void PrintTo(LanePath path, std::ostream* out) {
    *out << lanePathName(path);
}
} // namespace nightdust::lanes
