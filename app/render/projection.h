#pragma once

#include "app/render/sky_frame.h"

#include <filesystem>
#include <string>
#include <vector>

namespace nightdust::app {

enum class Projection { Equirect, Cube, Camera };
enum class CubeLayout { Faces, Strip, Cross };

// A pinhole camera at the sphere's centre, +Y up: turned `yaw` degrees from -Z towards +X, raised
// `pitch` degrees (-90 to 90), seeing `fieldOfView` degrees from the top edge to the bottom one.
struct CameraSettings {
    double yaw = 0.0;
    double pitch = 0.0;
    double fieldOfView = 90.0;
};

// What `render` lays out: the texture as it is (equirect), cube faces whose pixels look through the
// sky frame onto the texture, or the image of a camera looking the same way.
struct ProjectionSettings {
    Projection projection = Projection::Equirect;
    CubeLayout layout = CubeLayout::Faces;
    int width = 2048; // equirect and camera
    int height = 1024;
    int faceSize = 512; // cube
    // Turns added to u: a panorama whose centre looks elsewhere than this frame's centre (+Z).
    double uTurn = 0.0;
    CameraSettings camera;
};

// The image the renderer fills, row by row: for `faces` the six faces stacked from top to bottom in
// file order, split into their files as the rows are written; otherwise the one output image.
class Sheet {
public:
    explicit Sheet(const ProjectionSettings& settings);

    int width() const { return width_; }
    int height() const { return height_; }
    // Rows of the sheet each output file takes, in the sheet's order (one entry unless `faces`).
    int rowsPerFile() const { return rowsPerFile_; }
    int fileCount() const { return height_ / rowsPerFile_; }
    bool isCube() const { return settings_.projection == Projection::Cube; }
    // A lat-long panorama (the texture, perhaps turned), as EXR's envmap attribute says.
    bool isPanorama() const { return settings_.projection == Projection::Equirect; }
    bool isPlainTexture() const { return isPanorama() && settings_.uTurn == 0.0; }
    const ProjectionSettings& settings() const { return settings_; }
    // The camera's view (a camera projection only).
    const CameraView& camera() const { return camera_; }

    // The texture point of the sheet position (x + offsetX, y + offsetY), offsets within the pixel. False
    // where no face lies (the empty corners of a cross), which stay black. For the plain texture this is
    // u = (x + offsetX) / width, v = (y + offsetY) / height, the renderer's own arithmetic.
    bool texturePoint(int x, double offsetX, int y, double offsetY, TexturePoint& point) const;

private:
    ProjectionSettings settings_;
    int width_ = 0;
    int height_ = 0;
    int rowsPerFile_ = 0;
    int columns_ = 1; // face cells across and down
    int rows_ = 1;
    std::vector<int> cellFaces_; // the CubeFace of each cell, row by row, or -1
    CameraView camera_;
};

// OUT for one file; for `faces` OUT with _px, _nx, _py, _ny, _pz, _nz before the extension.
std::vector<std::filesystem::path> outputFiles(const ProjectionSettings& settings,
                                               const std::filesystem::path& output);

// Option values by name; UsageError naming the option and the allowed values otherwise.
Projection projectionNamed(const std::string& name);
CubeLayout layoutNamed(const std::string& name);

} // namespace nightdust::app
