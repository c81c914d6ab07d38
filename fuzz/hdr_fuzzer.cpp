// The Radiance HDR mask reader on arbitrary bytes: it answers an image or a reason, never both, never
// neither, and an image holds finite values of at least 0.

#include "decoded_image_check.h"

#include <host/images/image_file.h>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::RgbImage image;
    std::string reason;
    const bool loaded = host::decodeImage(host::ImageFormat::Hdr, data, size, image, reason);
    fuzzing::checkDecoded(loaded, reason, image, [](double v) { return std::isfinite(v) && v >= 0.0; });
    return 0;
}
