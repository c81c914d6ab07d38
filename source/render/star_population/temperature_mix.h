#pragma once

// A star's temperature, drawn from a mix of spectral classes like the sky's.

#include "render/star_population/population_settings.h"

#include <array>

namespace nightdust::stars {

// M, K, G, F, A, B, coolest first.
inline constexpr int SPECTRAL_CLASSES = 6;
using ClassWeights = std::array<double, SPECTRAL_CLASSES>;

// Each class's temperatures, kelvin: class c spans CLASS_EDGES[c] to CLASS_EDGES[c + 1].
inline constexpr std::array<double, SPECTRAL_CLASSES + 1> CLASS_EDGES{2400.0, 3700.0,  5200.0, 6000.0,
                                                                      7500.0, 10000.0, 30000.0};

// Shares in percent. Faint field stars are mostly K and G dwarfs; the brightest seen by eye are far
// more often hot (A, B) or cool giants (K, M); a young cluster still has its hot stars, an old one has
// only cool ones left.
inline constexpr ClassWeights FAINT_FIELD_MIX{12.0, 40.0, 28.0, 13.0, 5.0, 2.0};
inline constexpr ClassWeights BRIGHT_FIELD_MIX{6.0, 26.0, 8.0, 12.0, 24.0, 24.0};
inline constexpr ClassWeights YOUNG_CLUSTER_MIX{2.0, 6.0, 10.0, 17.0, 30.0, 35.0};
inline constexpr ClassWeights OLD_CLUSTER_MIX{10.0, 50.0, 30.0, 8.0, 2.0, 0.0};

// The field's mix for a star of this magnitude: from the faint mix at the faint limit towards the
// bright one at the bright limit, as far as the key says.
ClassWeights fieldMix(const TemperatureMix& mix, const BrightnessLaw& law, double magnitude);

// A cluster's mix for its age, 0 (young) to 1 (old).
ClassWeights clusterMix(double age);

// The temperature for two uniform numbers in [0, 1): the first picks the class by its weight, the
// second the temperature within it, uniform in its logarithm.
double temperatureOfDraw(const ClassWeights& weights, double classDraw, double withinDraw);

} // namespace nightdust::stars
