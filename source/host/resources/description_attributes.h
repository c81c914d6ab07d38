#pragma once

#include "host/core/types.h"

// The attribute keys of a description entry, the unit codes and the custom control ids, as the host
// numbers them.
namespace host {

namespace descattr {
inline constexpr Int32 NAME = 1;              // label (string)
inline constexpr Int32 SHORT_NAME = 2;        // short label (string)
inline constexpr Int32 MIN = 5;               // real
inline constexpr Int32 MAX = 6;               // real
inline constexpr Int32 GRADIENT_FLAG = 8;     // bool, on colour gradients
inline constexpr Int32 STEP = 9;              // real: step of the arrows
inline constexpr Int32 ANIMATE = 10;          // bool: the parameter can be animated
inline constexpr Int32 UNIT = 12;             // integer unit code
inline constexpr Int32 CYCLE = 14;            // container: integer value -> label
inline constexpr Int32 HIDE = 15;             // bool
inline constexpr Int32 DEFAULT = 16;          // integer, or real for real parameters
inline constexpr Int32 CUSTOM_GUI = 21;       // integer custom control id
inline constexpr Int32 COLUMNS = 22;          // integer, groups
inline constexpr Int32 MIN_SLIDER = 27;       // real
inline constexpr Int32 MAX_SLIDER = 28;       // real
inline constexpr Int32 SCALE_H = 30;          // bool: the control takes the panel's width
inline constexpr Int32 SHADER_LINK_FLAG = 65; // bool, on shader links
} // namespace descattr

// Unit codes: four characters packed into 32 bits, the first in the most significant byte.
namespace unit {
constexpr Int32 fourCharCode(const char (&code)[5]) {
    return static_cast<Int32>((static_cast<UInt32>(static_cast<unsigned char>(code[0])) << 24) |
                              (static_cast<UInt32>(static_cast<unsigned char>(code[1])) << 16) |
                              (static_cast<UInt32>(static_cast<unsigned char>(code[2])) << 8) |
                              static_cast<UInt32>(static_cast<unsigned char>(code[3])));
}
inline constexpr Int32 PERCENT = fourCharCode("fpct"); // a fraction shown as a percentage
inline constexpr Int32 REAL = fourCharCode("frea");    // a plain number
inline constexpr Int32 DEGREE = fourCharCode("fdgr");  // radians shown in degrees
static_assert(PERCENT == 1718641524 && REAL == 1718773089 && DEGREE == 1717856114);
} // namespace unit

namespace customgui {
inline constexpr Int32 REAL_SLIDER = 1000489;
inline constexpr Int32 GRADIENT = 1000480;
inline constexpr Int32 SHADER_LINK = 1001066;
} // namespace customgui

} // namespace host
