#pragma once

#include "app/render/tone_map.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nightdust::app {

// The image `render` writes when no -o names one.
inline constexpr std::string_view DEFAULT_OUTPUT = "sky.png";

enum class FileKind { Png, Exr, Pfm, Hdr };

enum class ExrCompression { None, Rle, Zips, Zip, Piz, Pxr24, B44, B44a, Dwaa, Dwab };

// How the pixels are stored. PNG holds the shader's values as display values (sRGB); the float formats
// hold their linear equivalent unless `raw` asks for the values as computed.
struct FileFormat {
    FileKind kind = FileKind::Png;
    int bitDepth = 8;  // PNG: 8 or 16
    bool half = false; // EXR: 16-bit float channels
    ExrCompression compression = ExrCompression::Zip;
    bool raw = false;
    // Float files: every stored value times 2^exposure (0: as they are).
    double exposure = 0.0;
    // PNG: the curve the pixel's light goes through before it is encoded (none: as it is).
    ToneMap toneMap = ToneMap::None;
    // EXR: written with the lat-long environment map attribute (equirect panoramas only).
    bool latLongMap = false;
};

// The kind an output name asks for by its extension (case-insensitive); UsageError otherwise.
FileKind fileKindFor(const std::filesystem::path& file);

// ".png", ".exr", ".pfm", ".hdr".
std::string extensionOf(FileKind kind);

// The options as the command line gave them (unset ones empty), checked against the file kind: usage
// errors name the option and what it takes.
struct FormatRequest {
    std::optional<int> bitDepth;
    bool half = false;
    std::optional<std::string> compression;
    bool raw = false;
    std::optional<double> exposure;
    std::optional<std::string> toneMap;
};
FileFormat fileFormatFor(FileKind kind, const FormatRequest& request);

ExrCompression exrCompressionNamed(const std::string& name);
std::string exrCompressionName(ExrCompression compression);

} // namespace nightdust::app
