/*
 * Declares the export options of the render command and turns what was typed into one checked
 * ExportRequest. addExportOptions ties the options to the fields of ExportOptions, which CLI11
 * fills while parsing; exportRequestFor must run after that. It settles the projection first, from
 * the preset or the typed names, then the sizes, the file format and the star list, because later
 * checks lean on earlier results. The first conflict found ends it with an exception, so no
 * half-checked request is returned.
 */
#include "app/export/export_options.h"

#include "app/export/export_presets.h"
#include "app/render/render_limits.h"
#include "app/system/app_errors.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>

namespace nightdust::app {

namespace {

// A .hdr is written from the whole image in memory, 12 bytes a pixel.
constexpr long long MAX_HDR_PIXELS = 1LL << 28;

} // namespace

// CLI11 keeps references to the fields of o, so o must outlive the parsing of render. Names such
// as the projection or the compression are stored as typed and looked up only in exportRequestFor.
void addExportOptions(CLI::App& render, ExportOptions& o,
                      const std::function<std::string(std::string&)>& decimal) {
    // Used as a transform, this runs on the text before CLI11 converts it to int, so the number
    // stored is the one decimal wrote back.
    const CLI::Validator whole(decimal, "", "DECIMAL");
    // A callback instead of a plain binding, because output already holds a default: outputGiven
    // is what tells a typed -o sky.png from no -o at all, and a preset may rename only the latter.
    render
        .add_option_function<std::string>(
            "-o,--output",
            [&o](const std::string& value) {
                o.output = value;
                o.outputGiven = true;
            },
            "Image file: .png (8 or 16 bit), .exr, .pfm (32-bit float) or .hdr (Radiance); for cube faces, "
            "the name the six files are made from (default: sky.png, or sky with the preset's extension)")
        ->type_name("OUT");
    render.add_option("--width", o.width, "Texture width in pixels (default 2048)")->transform(whole);
    render.add_option("--height", o.height, "Texture height in pixels (default 1024)")->transform(whole);
    render.add_option(
        "--projection", o.projection,
        "equirect: the texture as it is (default); cube: cube faces looking onto the sky sphere; camera: "
        "what a camera at the centre sees (--yaw, --pitch, --fov, --width, --height)");
    render.add_option("--layout", o.layout,
                      "Cube faces as six files OUT_px, _nx, _py, _ny, _pz, _nz (faces, the default), one row "
                      "of six (strip) or a horizontal 4 x 3 cross (cross)");
    render
        .add_option("--face-size", o.faceSize,
                    "Side of a cube face in pixels (default: half the height, 512)")
        ->transform(whole);
    render.add_option("--yaw", o.yaw, "Camera: degrees turned from -Z (forward) towards +X (default 0)")
        ->type_name("DEG");
    render.add_option("--pitch", o.pitch, "Camera: degrees raised above the horizon, -90 to 90 (default 0)")
        ->type_name("DEG");
    render
        .add_option("--fov", o.fieldOfView,
                    "Camera: vertical field of view in degrees, above 0 and below 180 (default 90)")
        ->type_name("DEG");
    render.add_option(
        "--preset", o.preset,
        "What an engine takes: unity (cross .exr), godot (panorama .exr), unreal (long-lat .hdr), "
        "blender (panorama .exr)");
    render.add_option("--bit-depth", o.bitDepth, "PNG bits per channel: 8 (default) or 16")->transform(whole);
    render.add_flag("--half", o.half, "EXR channels as 16-bit floats");
    render.add_option("--compression", o.compression,
                      "EXR compression: none, rle, zips, zip (default), piz, pxr24, b44, b44a, dwaa, dwab");
    render.add_flag(
        "--raw", o.raw,
        "Float files (.exr, .pfm, .hdr) hold the shader's values as computed, not their linear light");
    render
        .add_option("--exposure", o.exposure,
                    "Float files: every value times 2^EV (EV stops, -64 to 64; default 0)")
        ->type_name("EV");
    render.add_option("--average", o.average,
                      "How a pixel's samples are averaged: linear (their light, the default) or display "
                      "(their display values, as renders before)");
    render
        .add_option("--star-list", o.starList,
                    "Also write the stars brighter than --star-list-limit as a list (.csv, or .bin/.stars "
                    "binary records) and leave them out of the image; needs Sky Sphere")
        ->type_name("FILE");
    render
        .add_option("--star-list-limit", o.starListLimit,
                    "--star-list: the magnitude the listed stars are brighter than (default 4)")
        ->type_name("MAG");
    render.add_option("--tone-map", o.toneMap,
                      "PNG: the curve light goes through before it is encoded: none (default), reinhard "
                      "or aces");
}

// For a cube, faces of 512 pixels give 2048 x 1024. A camera's width and height size its own
// picture, not the panorama it looks into, so they play no part here.
std::pair<int, int> textureSizeFor(const ProjectionSettings& p) {
    if (p.projection == Projection::Cube)
        return {4 * p.faceSize, 2 * p.faceSize};
    if (p.projection == Projection::Camera)
        return {2048, 1024};
    return {p.width, p.height};
}

void checkCamera(const CameraSettings& c, const char* const names[3]) {
    if (!std::isfinite(c.yaw))
        throw UsageError(std::string(names[0]) + ": expected a finite number of degrees");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too; testing for below -90 or above 90 would let it through.
    if (!(c.pitch >= -90.0 && c.pitch <= 90.0))
        throw UsageError(std::string(names[1]) + ": degrees from -90 to 90");
    if (!(c.fieldOfView > 0.0 && c.fieldOfView < 180.0))
        throw UsageError(std::string(names[2]) + ": degrees above 0 and below 180");
}

ExportRequest exportRequestFor(const ExportOptions& o) {
    ExportRequest request;
    ProjectionSettings& p = request.projection;
    request.output = o.output;
    bool presetHalf = false;
    if (o.preset) {
        const ExportPreset& preset = exportPresetNamed(*o.preset);
        if (o.projection || o.layout)
            throw UsageError("--preset " + *o.preset +
                             " chooses the projection and the layout; leave out --projection and --layout");
        p.projection = preset.projection;
        p.layout = preset.layout;
        p.uTurn = preset.uTurn;
        presetHalf = preset.half;
        const std::string ext = extensionOf(preset.kind);
        // Without -o the default name takes the preset's extension: unreal gives sky.hdr. A typed
        // name is not changed: -o night.png with unreal is refused, and night.hdr is suggested.
        if (!o.outputGiven)
            request.output = "sky" + ext;
        else if (fileKindFor(request.output) != preset.kind)
            throw UsageError("--preset " + *o.preset + " writes " + ext +
                             " files: name the output so, e.g. -o " + request.output.stem().string() + ext);
    } else {
        if (o.projection)
            p.projection = projectionNamed(*o.projection);
        if (o.layout)
            p.layout = layoutNamed(*o.layout);
    }
    // From here on a preset's projection counts like a typed one: unity takes --face-size but not
    // --width, godot the other way round.
    const bool cube = p.projection == Projection::Cube;
    if (!cube && o.layout)
        throw UsageError("--layout applies to --projection cube only");
    if (!cube && o.faceSize)
        throw UsageError("--face-size applies to --projection cube only");
    if (cube && (o.width || o.height))
        throw UsageError("--width and --height size the equirect texture; cube faces take --face-size");
    if (p.projection != Projection::Camera && (o.yaw || o.pitch || o.fieldOfView))
        throw UsageError("--yaw, --pitch and --fov apply to --projection camera only");
    p.camera.yaw = o.yaw.value_or(0.0);
    p.camera.pitch = o.pitch.value_or(0.0);
    p.camera.fieldOfView = o.fieldOfView.value_or(90.0);
    static const char* const CAMERA_OPTIONS[3] = {"--yaw", "--pitch", "--fov"};
    checkCamera(p.camera, CAMERA_OPTIONS);

    p.width = o.width.value_or(2048);
    p.height = o.height.value_or(1024);
    if (p.width < 1 || p.height < 1 || p.width > MAX_SIDE || p.height > MAX_SIDE)
        throw UsageError("the image size must be 1 to " + std::to_string(MAX_SIDE) + " pixels on each side");
    // The default cube matches the default panorama: 1024 / 2 = 512, and four such faces go around
    // its 2048 pixels. For other projections the side still follows the height, and std::max keeps
    // a height of 1 from giving 0.
    p.faceSize = o.faceSize.value_or(std::max(1, p.height / 2));
    if (cube && (p.faceSize < 1 || p.faceSize > MAX_FACE_SIDE))
        throw UsageError("--face-size " + std::to_string(p.faceSize) + ": must be a whole number from 1 to " +
                         std::to_string(MAX_FACE_SIDE));

    // Must follow the preset's renaming of the output, as the format options are checked against
    // the kind found here.
    const FileKind kind = fileKindFor(request.output);
    FormatRequest format;
    format.bitDepth = o.bitDepth;
    // A preset's half counts only for .exr: fileFormatFor refuses half for other kinds, and its
    // message would blame a --half nobody typed.
    format.half = o.half || (presetHalf && kind == FileKind::Exr);
    format.compression = o.compression;
    format.raw = o.raw;
    format.exposure = o.exposure;
    format.toneMap = o.toneMap;
    request.format = fileFormatFor(kind, format);
    if (o.average)
        request.averaging = sampleAveragingNamed(*o.average);

    if (o.starListLimit && !o.starList)
        throw UsageError("--star-list-limit applies with --star-list only");
    if (o.starList) {
        StarListRequest list;
        list.file = *o.starList;
        starListFormatFor(list.file);
        list.belowMagnitude = o.starListLimit.value_or(DEFAULT_STAR_LIST_LIMIT);
        // Negated like the camera's ranges, so that NaN is refused as well.
        if (!(list.belowMagnitude >= LOWEST_STAR_LIST_LIMIT &&
              list.belowMagnitude <= HIGHEST_STAR_LIST_LIMIT)) {
            char shown[32];
            // With %g a limit of 40.5 is shown as 40.5, where std::to_string would give 40.500000.
            std::snprintf(shown, sizeof shown, "%g", list.belowMagnitude);
            throw UsageError("--star-list-limit " + std::string(shown) + ": a magnitude from -30 to 30");
        }
        // The pointer goes to an entry of the static preset table, so it stays valid after this
        // function returns and the request does not own it.
        if (o.preset)
            list.engine = &exportPresetNamed(*o.preset);
        request.starList = list;
    }

    const Sheet sheet(p);
    // The cast comes before the multiplication because a product such as 65536 x 65536 overflows
    // int. At 12 bytes a pixel the limit of 2^28 pixels is 3 GiB; 16384 x 16384 is exactly that
    // many and passes.
    if (kind == FileKind::Hdr && static_cast<long long>(sheet.width()) * sheet.height() > MAX_HDR_PIXELS)
        throw UsageError("the image is too large for .hdr: at most " + std::to_string(MAX_HDR_PIXELS) +
                         " pixels (it is written from the whole image in memory); .exr and .png have no such "
                         "limit");
    return request;
}

} // namespace nightdust::app
