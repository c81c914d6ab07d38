/*
 * Decides from an image's declared size whether it may be decoded, and words the refusals.
 * admitImage first applies the pixel limit through withinPixelLimit, then compares the estimated
 * memory with a process-wide limit that setImageMemoryLimit may change at any time. A refusal
 * fills `reason`; on success it is left as it was.
 */
#include "host/images/readers/image_limits.h"

#include "host/images/png_image.h"

#include <atomic>

namespace host {

namespace {

std::atomic<unsigned long long> memoryLimit{DEFAULT_IMAGE_MEMORY_LIMIT};

std::string megabytes(unsigned long long bytes) {
    // Rounded up, so that a need one byte over a whole-megabyte limit reads as more than it:
    // against a limit of 1 MB, 1048577 bytes are shown as 2 MB.
    return std::to_string((bytes + (1ull << 20) - 1) >> 20) + " MB";
}

} // namespace

void setImageMemoryLimit(unsigned long long bytes) {
    memoryLimit.store(bytes, std::memory_order_relaxed);
}

unsigned long long imageMemoryLimit() {
    return memoryLimit.load(std::memory_order_relaxed);
}

namespace imagereaders {

bool withinPixelLimit(unsigned long long width, unsigned long long height, std::string& reason) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // Either side alone may exceed the pixel limit, and then their product could overflow.
    const auto maxPixels = static_cast<unsigned long long>(MAX_IMAGE_PIXELS);
    if (width == 0 || height == 0) {
        reason = "the image is empty (" + size + " pixels)";
        return false;
    }
    if (width > maxPixels || height > maxPixels || width * height > maxPixels) {
        reason =
            "image too large (" + size + " pixels; at most " + std::to_string(MAX_IMAGE_PIXELS) + " allowed)";
        return false;
    }
    return true;
}

bool admitImage(unsigned long long width, unsigned long long height, unsigned long long workingBytes,
                std::string& reason) {
    if (!withinPixelLimit(width, height, reason))
        return false;
    const unsigned long long need = width * height * sizeof(Color) + workingBytes;
    // Loaded once, so that the check and the message use the same limit even if another thread
    // changes it meanwhile.
    const unsigned long long limit = imageMemoryLimit();
    if (workingBytes > limit || need > limit) {
        reason = "the " + std::to_string(width) + " x " + std::to_string(height) + " image needs " +
                 megabytes(need) + " of memory, more than the limit of " + megabytes(limit);
        return false;
    }
    return true;
}

std::string tooSmallFor(unsigned long long width, unsigned long long height) {
    return "the file ends early (truncated): too small for the " + std::to_string(width) + " x " +
           std::to_string(height) + " image it declares";
}

} // namespace imagereaders

} // namespace host
