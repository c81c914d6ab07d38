/*
 * Checks a render's sides first and its pixel count second, throwing UsageError at the first limit
 * broken.
 */
#include "app/render/render_limits.h"

#include "app/system/app_errors.h"

namespace nightdust::app {

void checkRenderSize(int width, int height) {
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
        throw UsageError("the image size must be 1 to " + std::to_string(MAX_SIDE) + " pixels on each side");
    // Widened before multiplying: 65536 × 65536 is 2^32, beyond a 32-bit int.
    if (static_cast<long long>(width) * height > MAX_PIXELS)
        throw UsageError("the image is too large: at most " + std::to_string(MAX_PIXELS) + " pixels");
}

} // namespace nightdust::app
