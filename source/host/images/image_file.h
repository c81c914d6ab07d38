#pragma once

// Image files as mask pixels: PNG, JPEG, OpenEXR and Radiance HDR, told apart by their first bytes.

#include "host/core/host_api.h"
#include "host/images/png_image.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class ImageFormat { Png, Jpeg, Exr, Hdr };

// "PNG", "JPEG", "OpenEXR", "Radiance HDR".
HOST_API std::string_view imageFormatName(ImageFormat format);

// The format a file's first bytes announce (its signature), or none.
HOST_API std::optional<ImageFormat> imageFormatOfContent(const unsigned char* data, std::size_t size);

// The format a file name's extension stands for (.png; .jpg, .jpeg, .jpe, .jfif; .exr; .hdr, .rgbe,
// .pic), in any letter case, or none.
HOST_API std::optional<ImageFormat> imageFormatOfName(std::string_view path);

// Loads an image file of any of the four formats, chosen by its content; a name whose extension says
// otherwise does not matter, except that a failure mentions the mismatch. Values become colours as
// stored: PNG and JPEG samples over their largest value (0 to 1, no transfer curve), OpenEXR and HDR
// floats as they are (linear, possibly above 1; a NaN or infinite value refuses the file). Only a
// regular file is read, and an image above the pixel or memory limit (png_image.h) is refused from its
// header. On failure answers false, leaves `image` empty and sets `error` to one line naming the file
// and what is wrong.
HOST_API bool loadImage(const std::string& path, RgbImage& image, std::string& error);

// Decodes a whole file's bytes as `format`, whatever they start with, under the same checks; `reason`
// does not name a file. For the fuzzers, which aim one reader at a time.
HOST_API bool decodeImage(ImageFormat format, const unsigned char* data, std::size_t size, RgbImage& image,
                          std::string& reason);

} // namespace host
