#pragma once

#include "rendered_image.h"

#include <filesystem>
#include <string>
#include <vector>

namespace nightdust::app {

enum class ImageFormat { Png, Exr, Pfm };

// The format an output file name asks for by its extension (case-insensitive); UsageError otherwise.
ImageFormat imageFormatFor(const std::filesystem::path& file);

// Writes the image in the given format, atomically: the target appears whole or not at all. Throws
// InputError naming the file when it cannot be written.
//  PNG: 8-bit RGB, each channel clamped to [0, 1], times 255, rounded; no transfer curve.
//  EXR: 32-bit float RGB, unclamped.
//  PFM: Portable Float Map, 32-bit float RGB, little-endian, rows from the bottom up.
// The pieces are encoded on every core.
void writeImage(const RenderedImage& image, const std::filesystem::path& file, ImageFormat format);

class ImageEncoder;

// Writes a file from an encoder whose pieces are all encoded, atomically as writeImage does.
void writeEncodedImage(const ImageEncoder& encoder, const std::filesystem::path& file);

// The 8-bit value PNG stores for a channel (NaN gives 0).
unsigned char pngChannel(double value);

} // namespace nightdust::app
