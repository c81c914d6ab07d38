/*
 * Turns positions on an output sheet into points of the sky texture. The constructor settles the
 * sheet's size, its rows per file and, for a cube, a table of the face in each cell. texturePoint
 * then reads that state without changing it, taking cube and camera positions through a direction
 * in the sky frame. outputFiles lists the face paths in CUBE_FACES order, the order in which the
 * constructor stacks the faces, so the two must change together.
 */
#include "app/render/projection.h"

#include "app/system/app_errors.h"

namespace nightdust::app {

namespace {

constexpr int NO_FACE = -1;

int faceIndex(CubeFace face) {
    return static_cast<int>(face);
}

} // namespace

Sheet::Sheet(const ProjectionSettings& settings) : settings_(settings) {
    if (settings.projection != Projection::Cube) {
        width_ = settings.width;
        height_ = settings.height;
        rowsPerFile_ = height_;
        // Built once here, since the view depends on the settings and the sheet's aspect ratio but
        // not on the pixel.
        if (settings.projection == Projection::Camera)
            camera_ = cameraView(settings.camera.yaw, settings.camera.pitch, settings.camera.fieldOfView,
                                 width_, height_);
        return;
    }
    const int n = settings.faceSize;
    switch (settings.layout) {
    case CubeLayout::Faces:
        columns_ = 1;
        rows_ = 6;
        for (CubeFace face : CUBE_FACES)
            cellFaces_.push_back(faceIndex(face));
        rowsPerFile_ = n;
        break;
    case CubeLayout::Strip:
        // The order engines' strips take (Unity's +X, -X, +Y, -Y, +Z, -Z of a left-handed frame whose +Z
        // is this frame's -Z): the -Z face before the +Z face.
        columns_ = 6;
        rows_ = 1;
        for (CubeFace face : {CubeFace::PositiveX, CubeFace::NegativeX, CubeFace::PositiveY,
                              CubeFace::NegativeY, CubeFace::NegativeZ, CubeFace::PositiveZ})
            cellFaces_.push_back(faceIndex(face));
        rowsPerFile_ = n;
        break;
    case CubeLayout::Cross:
        // The horizontal cross around the -Z face (the default view's): the top face over it, the ring
        // -X, -Z, +X, +Z, the bottom face under it.
        columns_ = 4;
        rows_ = 3;
        cellFaces_ = {NO_FACE,
                      faceIndex(CubeFace::PositiveY),
                      NO_FACE,
                      NO_FACE,
                      faceIndex(CubeFace::NegativeX),
                      faceIndex(CubeFace::NegativeZ),
                      faceIndex(CubeFace::PositiveX),
                      faceIndex(CubeFace::PositiveZ),
                      NO_FACE,
                      faceIndex(CubeFace::NegativeY),
                      NO_FACE,
                      NO_FACE};
        // The whole cross is one file, so fileCount() gives 1. With faceSize 512 the sheet is 2048
        // x 1536.
        rowsPerFile_ = 3 * n;
        break;
    }
    width_ = columns_ * n;
    height_ = rows_ * n;
}

bool Sheet::texturePoint(int x, double offsetX, int y, double offsetY, TexturePoint& point) const {
    if (settings_.projection == Projection::Camera) {
        point = texturePointOf(cameraDirection(camera_, x + offsetX, y + offsetY, width_, height_));
        return true;
    }
    if (!isCube()) {
        point.u = (x + offsetX) / width_;
        point.v = (y + offsetY) / height_;
        // The cast truncates towards zero, so a sum of 0.75 + 0.5 = 1.25 becomes 0.25. Without a
        // turn u keeps the bits of the plain division.
        if (settings_.uTurn != 0.0) {
            point.u += settings_.uTurn;
            point.u -= static_cast<double>(static_cast<long long>(point.u)); // back into [0, 1)
        }
        return true;
    }
    const int n = settings_.faceSize;
    // Integer division finds the cell, and the table is row by row. In a cross with n = 512, pixel
    // (1100, 600) is in column 2 of row 1: index 1 * 4 + 2 = 6, the +X face. x and y must lie
    // within the sheet, as the index is not checked.
    const int face = cellFaces_[static_cast<std::size_t>((y / n) * columns_ + x / n)];
    if (face == NO_FACE)
        return false;
    // The remainder is the position within the cell: in that cross x = 1100 leaves 76, so offset
    // 0.5 gives s = 76.5 / 512.
    const double s = (x % n + offsetX) / n;
    const double t = (y % n + offsetY) / n;
    point = texturePointOf(faceDirection(static_cast<CubeFace>(face), s, t));
    return true;
}

std::vector<std::filesystem::path> outputFiles(const ProjectionSettings& settings,
                                               const std::filesystem::path& output) {
    if (settings.projection != Projection::Cube || settings.layout != CubeLayout::Faces)
        return {output};
    std::vector<std::filesystem::path> files;
    for (CubeFace face : CUBE_FACES) {
        std::filesystem::path file = output;
        // Only the last path component changes, so the directory stays: out/sky.exr gives
        // out/sky_px.exr. The suffix is a string_view, which needs the explicit std::string to be
        // joined with +.
        file.replace_filename(output.stem().string() + "_" + std::string(faceSuffix(face)) +
                              output.extension().string());
        files.push_back(file);
    }
    return files;
}

// The match is exact and case-sensitive, so an empty name or "Cube" throws too.
Projection projectionNamed(const std::string& name) {
    if (name == "equirect")
        return Projection::Equirect;
    if (name == "cube")
        return Projection::Cube;
    if (name == "camera")
        return Projection::Camera;
    throw UsageError("--projection '" + name + "': unknown projection; use equirect, cube or camera");
}

CubeLayout layoutNamed(const std::string& name) {
    if (name == "faces")
        return CubeLayout::Faces;
    if (name == "strip")
        return CubeLayout::Strip;
    if (name == "cross")
        return CubeLayout::Cross;
    throw UsageError("--layout '" + name + "': unknown layout; use faces, strip or cross");
}

} // namespace nightdust::app
