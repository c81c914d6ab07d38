#pragma once

#include <algorithm>

namespace nightdust {

// The parts of a cell that the stars of a layer whose stars light nothing beyond their reach
// (LayerPlan::cullByReach) can light: a box around the cell's own star and one around what its
// neighbours' stars reach into it, in the sample's place from the cell's centre (each coordinate in
// [-0.5, 0.5)). Most samples lie outside both. Each box is a little wider than the stars' reach, so
// that rounding cannot put a lit sample outside; an empty box has left > right.
struct LitBox {
    double left = 0.0;
    double right = -1.0;
    double bottom = 0.0;
    double top = -1.0;
    // Without branches: whether a sample lies in a box is as good as random to the branch predictor.
    bool holds(double x, double y) const { return !((x < left) | (x > right) | (y < bottom) | (y > top)); }
};
struct LitArea {
    LitBox own;
    LitBox neighbours;
};

// Widens the box to hold the part of the cell (each coordinate in [-0.5, 0.5]) within (dx, dy) of
// (x, y).
inline void addToBox(LitBox& box, double x, double y, double dx, double dy) {
    const double left = std::max(-0.5, x - dx);
    const double right = std::min(0.5, x + dx);
    const double bottom = std::max(-0.5, y - dy);
    const double top = std::min(0.5, y + dy);
    if (!(left <= right && bottom <= top))
        return;
    const bool empty = box.left > box.right;
    box.left = empty ? left : std::min(box.left, left);
    box.right = empty ? right : std::max(box.right, right);
    box.bottom = empty ? bottom : std::min(box.bottom, bottom);
    box.top = empty ? top : std::max(box.top, top);
}

} // namespace nightdust
