// The OpenEXR mask reader on arbitrary bytes: it answers an image or a reason, never both, never neither,
// and an image holds finite values.

#include "decoded_image_check.h"

#include <host/images/image_file.h>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::RgbImage image;
    std::string reason;
    const bool loaded = host::decodeImage(host::ImageFormat::Exr, data, size, image, reason);
    fuzzing::checkDecoded(loaded, reason, image, [](double v) { return std::isfinite(v); });
    return 0;
}
