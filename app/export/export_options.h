#pragma once

#include "app/export/export_format.h"
#include "app/export/sky_export.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace CLI {
class App;
}

namespace nightdust::app {

// What `render` was told about the layout and the file, as typed; unset options stay empty.
struct ExportOptions {
    std::string output = std::string(DEFAULT_OUTPUT);
    bool outputGiven = false;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::string> projection;
    std::optional<std::string> layout;
    std::optional<int> faceSize;
    std::optional<double> yaw; // camera, degrees
    std::optional<double> pitch;
    std::optional<double> fieldOfView;
    std::optional<std::string> preset;
    std::optional<int> bitDepth;
    bool half = false;
    std::optional<std::string> compression;
    bool raw = false;
    std::optional<double> exposure;
    std::optional<std::string> average;
    std::optional<std::string> toneMap;
    std::optional<std::string> starList;
    std::optional<double> starListLimit;
};

// Adds -o, --width, --height, --projection, --layout, --face-size, --yaw, --pitch, --fov, --preset,
// --bit-depth, --half,
// --compression, --raw, --exposure, --average and --tone-map to the render command. `decimal` turns a whole
// number's text into its decimal reading (or refuses it).
void addExportOptions(CLI::App& render, ExportOptions& options,
                      const std::function<std::string(std::string&)>& decimal);

// The checked request (without samples, threads and progress): UsageError names the option at fault and
// what it takes.
ExportRequest exportRequestFor(const ExportOptions& options);

// UsageError unless the camera's angles are ones it can look with: finite, the pitch from -90 to 90, the
// field of view above 0 and below 180 degrees. `names` are the option names shown for yaw, pitch and
// field of view.
void checkCamera(const CameraSettings& camera, const char* const names[3]);

// The width and height the film aspect follows: the texture's, or for a cube the panorama its faces
// cover (four faces around, two from pole to pole); a camera looks into the 2:1 panorama `sample` takes
// by default.
std::pair<int, int> textureSizeFor(const ProjectionSettings& projection);

} // namespace nightdust::app
