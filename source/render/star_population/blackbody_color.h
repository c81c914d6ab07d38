#pragma once

// A star's colour from its temperature: Planck's law seen through the CIE 1931 2-degree observer, in
// linear sRGB (D65 primaries), balanced to a white point and normalised to a luminance of 1 so that
// colour never changes a star's brightness.

#include "render/star_population/population_settings.h"

#include <array>

namespace nightdust::stars {

struct Xyz {
    double x, y, z;
};

struct StarRgb {
    double r, g, b;
};

// The colour-matching functions at a wavelength in nanometres, from the multi-lobe Gaussian fit of
// Wyman, Sloan and Shirley, "Simple Analytic Approximations to the CIE XYZ Color Matching Functions"
// (JCGT 2013), within about 1 % of the tabulated observer.
Xyz colorMatching(double wavelength);

// Planck's spectrum integrated against the observer, 360 to 830 nm in 5 nm steps; any scale.
Xyz blackbodyXyz(double temperature);

// Linear sRGB of an XYZ colour (the D65 matrix of IEC 61966-2-1).
StarRgb linearSrgbOfXyz(Xyz xyz);

// Rec. 709 luminance of a linear sRGB colour.
inline double luminanceOf(StarRgb c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// The colours of temperatures from the table's coolest to its hottest, evenly in the logarithm of
// temperature, for one white point and saturation; made at render start (a few hundred spectra).
inline constexpr int COLOR_TABLE_SIZE = 256;
inline constexpr double COLOR_TABLE_COOLEST = 1000.0;
inline constexpr double COLOR_TABLE_HOTTEST = 40000.0;

struct StarColorTable {
    std::array<StarRgb, COLOR_TABLE_SIZE> colors;
    double logCoolest;
    double logStep;
};

StarColorTable makeStarColorTable(const StarColorSettings& settings);

// A temperature's colour, luminance 1, interpolated in the table; temperatures beyond it take its ends.
StarRgb colorOfTemperature(const StarColorTable& table, double temperature);

} // namespace nightdust::stars
