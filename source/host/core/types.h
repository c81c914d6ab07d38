#pragma once

#include <cstdint>

namespace host {

using Int32 = std::int32_t;
using UInt32 = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;

// Three 64-bit reals, not clamped. Colours and positions are both plain triples.
struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// The host's data types, as description entries and attribute containers number them.
namespace datatype {
inline constexpr Int32 NONE = 0;
inline constexpr Int32 GROUP = 1;
inline constexpr Int32 COLOR = 3;
inline constexpr Int32 BUTTON = 8; // command button; holds no value
inline constexpr Int32 LONG = 15;  // 32-bit integer, also used for cycles
inline constexpr Int32 REAL = 19;
inline constexpr Int32 LINK = 133;
inline constexpr Int32 STRING = 130;
inline constexpr Int32 BOOL = 400006001;
inline constexpr Int32 GRADIENT = 1000481;
} // namespace datatype

} // namespace host
