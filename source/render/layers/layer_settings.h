#pragma once

#include "render/star_population/population_settings.h"

#include <host/core/types.h>
#include <host/nodes/gradient.h>
#include <host/plugins/shader.h>

#include <cstdint>

namespace nightdust {

using host::Color;
using host::Int32;
using host::Vector3;

// One star layer's parameters as render start reads them from the settings container, in the units
// the sample math uses. Constant once read: the plan is worked out from it, and what the render owns
// is kept beside it (LayerResources).
struct LayerSettings {
    bool use = false;
    double density = 0.0;
    double scale = 0.0;  // at least 0.01
    double rotate = 0.0; // radians; turns only the mask lookup
    Int32 showFlares = 0;
    double glow = 0.0;
    Int32 colorMode = 0;
    double starSize = 0.0;
    Int32 mode = 0;
    bool noSizeVariation = false;
    double starX = 0.0;
    double starY = 0.0;
    double brightness = 0.0;
    host::BaseShader* mask = nullptr; // not owned
    Color color;
    double seed = 0.0;
    double sunspotsScale = 0.0; // at least 0.01
    double sunspotsExtent = 0.0;
    Int32 sunspotsSeed = 0;
    double flareRotation = 0.0; // radians
    Int32 flareType = 0;
    double flareWidthComplement = 0.0;        // 1 - flare width
    double flareLengthComplement = 0.0;       // 1 - flare length
    double hueShift = 0.0;                    // turns
    Vector3 noiseOffset;                      // from the sunspot seed (noiseOffsetForSeed)
    const host::Gradient* gradient = nullptr; // not owned: the settings container holds it
    // A `stars` layer's population, and its seed (the layer seed's bits).
    stars::StarPopulationSettings population;
    std::uint64_t populationSeed = 0;
};

} // namespace nightdust
