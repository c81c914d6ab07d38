#pragma once

#include "app/render/projection.h"

#include <host/nodes/render_records.h>

#include <vector>

namespace nightdust::app {

// The footprints of a sheet's sub-samples (see host::SampleFootprint), one row of the sheet at a time:
// a render thread prepares the row it renders and then asks for each sub-sample's. On the texture the
// cells are the sub-sample grid's and their patches of the sphere are bands of latitude; through cube
// faces and a camera the patches are rectangles of a plane at distance 1, whose solid angle is exact:
// a rectangle from the plane's centre to corner (a, b) subtends atan(ab / sqrt(1 + a^2 + b^2)), and a
// patch is four such rectangles added and taken away.
class SubSampleFootprints {
public:
    SubSampleFootprints(const Sheet& sheet, int strata);

    // Readies the footprints of sheet row y.
    void prepareRow(int y);

    // The footprints of pixel x of the prepared row, its sub-samples in the grid's order (rows of the
    // grid top to bottom, each left to right): strata^2 of them into `out`.
    void fillPixel(int x, host::SampleFootprint* out) const;

    // On the texture every pixel of a row has the same footprints: then `fillRow` writes them, pixel
    // after pixel, into `out` (a whole number of pixels), and `fillPixel` need not be asked.
    bool samePerPixel() const { return onTexture_; }
    void fillRow(std::vector<host::SampleFootprint>& out) const;

private:
    bool onTexture_ = true;
    int strata_ = 1;
    int height_ = 1;
    // The texture: the cell's size, and each grid row's solid angle once prepared.
    double extentU_ = 0.0;
    double extentV_ = 0.0;
    std::vector<double> rowSolidAngle_;
    // A plane: its corners repeat every `period_` pixels across (a face, or the camera's width) and
    // `period_` (a face) or the height (a camera) down.
    int period_ = 1;
    int rowsPerPlane_ = 1;
    double halfWidth_ = 1.0;
    double halfHeight_ = 1.0;
    std::vector<double> across_;  // the corners' plane coordinate across, left to right
    std::vector<double> corners_; // the prepared row's corner terms (two numbers each), line by line
};

} // namespace nightdust::app
