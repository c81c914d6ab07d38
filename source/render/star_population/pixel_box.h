#pragma once

namespace nightdust::stars {

// An axis-aligned box relative to a star's centre, in output pixels: a sample's footprint. Boxes that
// tile the plane share their edges, so whatever falls on an edge is counted once.
struct PixelBox {
    double left, bottom, right, top;
};

// The box of the given width and height centred on an offset from the star.
inline PixelBox boxAround(double dx, double dy, double width, double height) {
    return {dx - 0.5 * width, dy - 0.5 * height, dx + 0.5 * width, dy + 0.5 * height};
}

} // namespace nightdust::stars
