#pragma once

// The settings of a `stars` layer's population, with their defaults: a dark country sky.

namespace nightdust::stars {

// How many stars, and how their brightness is spread: N(> light) proportional to light^-slope between
// the two limits. Magnitudes as astronomers count them: smaller is brighter, 5 magnitudes a factor 100.
struct BrightnessLaw {
    double count = 6000.0; // stars over the whole sky (or the whole flat texture) to the faint limit
    double slope = 1.5;    // a uniform population in space gives 1.5 (four times the stars per magnitude)
    double brightMagnitude = -1.5; // the brightest a star can be (Sirius)
    double faintMagnitude = 6.5;   // the faintest drawn (the naked eye under a dark sky)
};

// Which stars are hot: the share of A and B stars (and cool giants) grows with brightness by this key,
// 0 (brightness does not matter) to 1 (the brightest stars drawn as the naked-eye sky's brightest).
struct TemperatureMix {
    double brightHotBias = 0.8;
};

// Colour from temperature: the temperature that looks white, and how far colours are from white
// (0 white, 1 the blackbody's own colour, above 1 stronger).
struct StarColorSettings {
    double whitePoint = 6500.0; // kelvin
    double saturation = 1.0;
};

// Diffraction spikes: count 0 (none), 4 or 6, a share of the star's light spread along them, tapering
// to nothing at their length, which grows with the star's light.
struct SpikeSettings {
    int count = 0;
    double angle = 45.0;                 // degrees, of the first spike from the +x axis
    double share = 0.03;                 // of the star's light
    double lengthAtMagnitudeZero = 40.0; // output pixels
    double lengthGrowth = 0.5;           // length proportional to light^growth
};

// A star's image, in output pixels so a star is as sharp at 8K as at 1K: a Gaussian core, a faint
// wide Gaussian halo holding a share of the light, and the spikes.
struct PointSpreadSettings {
    double coreWidth = 0.6;  // standard deviation
    double haloWidth = 4.0;  // standard deviation
    double haloShare = 0.04; // of the star's light
    double ownWidth = 1.0;   // the box a sample integrates over when the host gives no footprint
    SpikeSettings spikes;
};

// Open clusters (young or old, loose, within about a degree) and globular clusters (old, dense, round,
// with a glow of the stars too faint to see one by one).
struct ClusterSettings {
    double openCount = 30.0;        // over the whole sky
    double openMembers = 80.0;      // mean; each cluster 0.5 to 1.5 times it
    double openRadius = 0.6;        // degrees
    double openBrightest = 3.0;     // magnitude of the brightest member's limit, fainter by up to 2
    double globularCount = 6.0;     // over the whole sky
    double globularMembers = 300.0; // mean; each cluster 0.5 to 1.5 times it
    double globularRadius = 0.15;   // degrees, the Plummer scale radius
    double globularBrightest = 4.0; // magnitude of the brightest member's limit, fainter by up to 2
    double globularGlow = 4.5;      // magnitude of the unresolved core's glow
};

struct StarPopulationSettings {
    BrightnessLaw brightness;
    TemperatureMix temperatures;
    StarColorSettings color;
    PointSpreadSettings pointSpread;
    ClusterSettings clusters;
};

} // namespace nightdust::stars
