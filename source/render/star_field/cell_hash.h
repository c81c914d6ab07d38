#pragma once

#include "nightdust_ids.h"
#include "render/render_layer.h"
#include "render/star_light/shading_math.h"

namespace nightdust {

namespace cellhash {
inline constexpr double COLUMN_FACTOR = 123.34;
inline constexpr double ROW_FACTOR = 456.21;
inline constexpr double SIZE_FACTOR = 345.32;
inline constexpr double VERTICAL_PLACE_FACTOR = 10.0;
} // namespace cellhash

// The cell hash D = frac((((s + seed) s) + (b + seed) b) s) with s = (a + seed) a + (b + seed) b,
// a = frac(column 123.34) and b = frac(row 456.21): it decides whether the cell holds a star, where the
// star sits and, through a second hash, its size. Column and row are reals, so neighbouring samples
// agree on every cell. A column's and a row's terms are shared by all the cells of the column or row.
inline double columnTerm(double column, double seed) {
    const double a = frac(column * cellhash::COLUMN_FACTOR);
    return (a + seed) * a;
}
inline double rowTerm(double row, double seed) {
    const double b = frac(row * cellhash::ROW_FACTOR);
    return (b + seed) * b;
}
inline double cellHash(double columnTerm, double rowTerm, double seed) {
    const double s = columnTerm + rowTerm;
    return frac((((s + seed) * s) + rowTerm) * s);
}

// Where the star of a cell with hash D sits, from the cell's centre: x = D - 0.5, y = frac(10 D) - 0.5.
inline double starPlaceX(double D) {
    return D - 0.5;
}
inline double starPlaceY(double D) {
    return frac(D * cellhash::VERTICAL_PLACE_FACTOR) - 0.5;
}

// The size value F of a layer's star with hash D: the scale itself without size variation, else a
// second hash of D.
inline double starSize(const RenderLayer& layer, double D) {
    return layer.settings.noSizeVariation ? layer.settings.scale : frac(D * cellhash::SIZE_FACTOR);
}

// The flare weight of a star-field star of size value F, where it is needed (0 elsewhere).
inline double starFlareWeight(const RenderLayer& layer, double F) {
    return layer.plan.starFlareWeightNeeded ? smoothstep(0.8, 0.9, (F * layer.settings.scale) * 0.25) : 0.0;
}

// The position of a star-field star in its layer's colour gradient: its size for size-dependent colours,
// its hash otherwise.
inline double starGradientPosition(const RenderLayer& layer, double D, double F) {
    return layer.settings.colorMode == COLOR_MODE_SIZE_DEPENDENT
               ? smoothstep(0.25, 0.95, (F * layer.settings.scale) * 0.5)
               : D;
}

} // namespace nightdust
