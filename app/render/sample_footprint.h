#pragma once

#include "app/render/projection.h"

#include <host/nodes/render_records.h>

#include <vector>

namespace nightdust::app {

// The footprints of a sheet's sub-samples (see host::SampleFootprint), one row of the sheet at a time:
// a render thread prepares the row it renders and then asks for each sub-sample's. On the texture the
// cells are the sub-sample grid's and their patches of the sphere are bands of latitude; through cube
// faces and a camera the patches are rectangles of a plane at distance 1, whose solid angle is exact:
// a rectangle from the plane's centre to corner (a, b) subtends atan(ab / sqrt(1 + a^2 + b^2)).
class SubSampleFootprints {
public:
    SubSampleFootprints(const Sheet& sheet, int strata);

    // Readies the footprints of sheet row y.
    void prepareRow(int y);

    // Sub-sample (i, j) of pixel (x, y) of the prepared row: i across, j down, both 0 .. strata - 1.
    host::SampleFootprint at(int x, int i, int j) const;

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
    std::vector<double> corners_; // the prepared row's corner terms, grid line by grid line
};

} // namespace nightdust::app
