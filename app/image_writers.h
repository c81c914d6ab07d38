#pragma once

#include "encoding/image_encoder.h"
#include "encoding/piece_scheduler.h"
#include "rendered_image.h"

#include <filesystem>

namespace nightdust::app {

// The image encoders, a library of their own, as the standalone host uses them.
using encoding::ImageEncoder;
using encoding::ImageFormat;
using encoding::makeImageEncoder;
using encoding::PieceScheduler;
using encoding::pngChannel;

// The format an output file name asks for by its extension (case-insensitive); UsageError otherwise.
ImageFormat imageFormatFor(const std::filesystem::path& file);

// Writes the image in the given format (see makeImageEncoder), atomically: the target appears whole or
// not at all. Throws InputError naming the file when it cannot be written. The pieces are encoded on
// every core.
void writeImage(const RenderedImage& image, const std::filesystem::path& file, ImageFormat format);

// Writes a file from an encoder whose pieces are all encoded, atomically as writeImage does.
void writeEncodedImage(const ImageEncoder& encoder, const std::filesystem::path& file);

} // namespace nightdust::app
