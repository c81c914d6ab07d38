/*
 * Settles how an image file is stored, from its name and the storage options typed with it.
 * fileKindFor turns the extension into a FileKind; fileFormatFor then starts from FileFormat's
 * defaults and copies in the requested options, checking all but raw against that kind. An option
 * that does not fit ends in a UsageError rather than being ignored. Nothing is kept between calls:
 * the one shared table, of compression names, is constant.
 */
#include "app/export/export_format.h"

#include "app/system/app_errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace nightdust::app {

namespace {

// Names are looked up here in both directions, and the order of the rows is the order in which
// error messages list them. The count must match the rows: a larger one would leave entries with a
// null name, which a std::string can neither be compared with nor built from.
constexpr std::array<std::pair<ExrCompression, const char*>, 10> COMPRESSIONS{{
    {ExrCompression::None, "none"},
    {ExrCompression::Rle, "rle"},
    {ExrCompression::Zips, "zips"},
    {ExrCompression::Zip, "zip"},
    {ExrCompression::Piz, "piz"},
    {ExrCompression::Pxr24, "pxr24"},
    {ExrCompression::B44, "b44"},
    {ExrCompression::B44a, "b44a"},
    {ExrCompression::Dwaa, "dwaa"},
    {ExrCompression::Dwab, "dwab"},
}};

std::string compressionList() {
    std::string list;
    for (const auto& [compression, name] : COMPRESSIONS)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

} // namespace

FileKind fileKindFor(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for a negative char, such
    // as a byte of a UTF-8 name.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        return FileKind::Png;
    if (ext == ".exr")
        return FileKind::Exr;
    if (ext == ".pfm")
        return FileKind::Pfm;
    if (ext == ".hdr")
        return FileKind::Hdr;
    const std::string shown = "-o " + file.string();
    std::error_code ec;
    // The error_code overload makes a path that does not exist a plain false instead of an
    // exception. An output of renders/ has an empty filename, and the message suggests
    // renders/sky.png.
    if (file.filename().empty() || std::filesystem::is_directory(file, ec))
        throw UsageError(shown + ": a folder; name an image file in it, e.g. " +
                         (file / DEFAULT_OUTPUT).lexically_normal().string());
    // std::filesystem counts a leading dot as part of the stem, so -o .png arrives here with an
    // empty extension; the message suggests sky.png.
    if (ext.empty() && !file.filename().string().empty() && file.filename().string()[0] == '.')
        throw UsageError(shown + ": the image needs a name before its extension, e.g. sky" +
                         file.filename().string());
    if (ext.empty())
        throw UsageError(shown + ": no extension; the format follows it: .png, .exr, .pfm or .hdr (e.g. " +
                         file.string() + ".png)");
    throw UsageError(shown + ": unknown image format '" + file.extension().string() +
                     "' (use .png, .exr, .pfm or .hdr)");
}

std::string extensionOf(FileKind kind) {
    switch (kind) {
    case FileKind::Png:
        return ".png";
    case FileKind::Exr:
        return ".exr";
    case FileKind::Pfm:
        return ".pfm";
    case FileKind::Hdr:
        break;
    }
    return ".hdr";
}

ExrCompression exrCompressionNamed(const std::string& name) {
    for (const auto& [compression, known] : COMPRESSIONS)
        if (name == known)
            return compression;
    throw UsageError("--compression '" + name + "': unknown EXR compression; use " + compressionList());
}

std::string exrCompressionName(ExrCompression compression) {
    for (const auto& [known, name] : COMPRESSIONS)
        if (known == compression)
            return name;
    // All ten enumerators are in the table, so this serves only a value outside them; it matches
    // FileFormat's default.
    return "zip";
}

FileFormat fileFormatFor(FileKind kind, const FormatRequest& request) {
    FileFormat format;
    format.kind = kind;
    format.raw = request.raw;
    const std::string ext = extensionOf(kind);
    // NaN needs the isfinite test below, since comparing it with 64 gives false. Both ends of the
    // range are accepted.
    if (request.exposure) {
        if (kind == FileKind::Png)
            throw UsageError(
                "--exposure applies to float files (.exr, .pfm, .hdr); a .png holds display values");
        // 2^64 either way is far beyond any light a sky holds, and keeps the scale finite.
        if (!std::isfinite(*request.exposure) || std::fabs(*request.exposure) > 64.0)
            throw UsageError("--exposure: a number of stops from -64 to 64");
        format.exposure = *request.exposure;
    }
    if (request.bitDepth) {
        if (kind != FileKind::Png)
            throw UsageError("--bit-depth applies to .png only (8 or 16); " + ext +
                             " stores floats: use --half for 16-bit EXR channels");
        if (*request.bitDepth != 8 && *request.bitDepth != 16)
            throw UsageError("--bit-depth " + std::to_string(*request.bitDepth) + ": use 8 or 16");
        format.bitDepth = *request.bitDepth;
    }
    if (request.half) {
        if (kind != FileKind::Exr)
            throw UsageError("--half applies to .exr only (16-bit float channels); not to " + ext);
        format.half = true;
    }
    if (request.toneMap) {
        // Read before the kind is checked, so that none is accepted for every kind and only a real
        // curve is refused for a float file.
        const ToneMap curve = toneMapNamed(*request.toneMap);
        // A float file holds the light itself; bringing it into a screen's range is its reader's job.
        if (kind != FileKind::Png && curve != ToneMap::None)
            throw UsageError("--tone-map " + *request.toneMap + " applies to .png only; " + ext +
                             " holds the light itself, above 1 as it is (leave --tone-map out)");
        format.toneMap = curve;
    }
    if (request.compression) {
        if (kind != FileKind::Exr)
            throw UsageError("--compression applies to .exr only (" + compressionList() + "); not to " + ext);
        format.compression = exrCompressionNamed(*request.compression);
    }
    return format;
}

} // namespace nightdust::app
