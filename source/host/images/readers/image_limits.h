#pragma once

#include <string>

namespace host::imagereaders {

// Whether a width × height image may be decoded: at most MAX_IMAGE_PIXELS pixels, and its decoded
// colours (24 bytes a pixel) plus `workingBytes` (what its reader holds besides) within the memory
// limit. Checked from the header, before any memory is set aside for the image. On refusal `reason`
// names the size and the limit.
bool admitImage(unsigned long long width, unsigned long long height, unsigned long long workingBytes,
                std::string& reason);

// The pixel count alone: true for an image of at most MAX_IMAGE_PIXELS pixels, else false with
// `reason` naming the size and the limit.
bool withinPixelLimit(unsigned long long width, unsigned long long height, std::string& reason);

// "the file ends early (truncated): too small for the W x H image it declares".
std::string tooSmallFor(unsigned long long width, unsigned long long height);

} // namespace host::imagereaders
