#include "render/star_field/pass_plan.h"

#include <cmath>
#include <limits>

namespace nightdust {

Int32 starFieldPassCount(double density) {
    if (!std::isfinite(density))
        return 0;
    const double whole = std::floor(density);
    // Checked before converting: a floor outside the int32 range has no integer value. A floor of
    // INT32_MAX would make floor + 1 wrap to a negative count, which means no pass too.
    if (whole < 0.0 || whole >= static_cast<double>(std::numeric_limits<Int32>::max()))
        return 0;
    return static_cast<Int32>(whole) + 1;
}

} // namespace nightdust
