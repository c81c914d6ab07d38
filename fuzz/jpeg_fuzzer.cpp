// The JPEG mask reader on arbitrary bytes: it answers an image or a reason, never both, never neither,
// and an image holds display values in [0, 1].

#include <host/image_file.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::RgbImage image;
    std::string reason;
    const bool loaded = host::decodeImage(host::ImageFormat::Jpeg, data, size, image, reason);
    if (loaded != reason.empty() || loaded == image.empty())
        std::abort();
    if (loaded) {
        if (image.width < 1 || image.height < 1 ||
            image.pixels.size() !=
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            std::abort();
        for (const host::Color& c : image.pixels)
            if (!(c.r >= 0.0 && c.r <= 1.0 && c.g >= 0.0 && c.g <= 1.0 && c.b >= 0.0 && c.b <= 1.0))
                std::abort();
    }
    return 0;
}
