// The PNG mask loader on arbitrary files: it answers an image or an error, never both, never neither.

#include "decoded_image_check.h"
#include "scratch_file.h"

#include <host/images/png_image.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = fuzzing::writeScratchFile("mask.png", data, size);
    host::RgbImage image;
    std::string error;
    const bool loaded = host::loadPng(file.string(), image, error);
    fuzzing::checkDecoded(loaded, error, image, fuzzing::displayValue);
    return 0;
}
