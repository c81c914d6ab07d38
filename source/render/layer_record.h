#pragma once

#include "layer_plan.h"

#include <host/gradient.h>
#include <host/noise.h>
#include <host/shader.h>
#include <host/types.h>

namespace nightdust {

using host::Color;
using host::Int32;
using host::Vector3;

// The render-time copy of one star layer's parameters, taken at render start. A plain record: it is
// copied whole into the layer array, and the sample path reads nothing else of the layer.
struct LayerRecord {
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
    Int32 maskInitCount = 0;          // render starts made on `mask` and not yet ended
    Color color;
    double seed = 0.0;
    double sunspotsScale = 0.0; // at least 0.01
    double sunspotsExtent = 0.0;
    Int32 sunspotsSeed = 0;
    double flareRotation = 0.0; // radians
    Int32 flareType = 0;
    double flareWidthComplement = 0.0;  // 1 - flare width
    double flareLengthComplement = 0.0; // 1 - flare length
    double hueShift = 0.0;              // turns
    Vector3 noiseOffset;
    const host::Gradient* gradient = nullptr; // not owned: the settings container holds it
    host::Noise* noise = nullptr;             // owned from render start to render end

    // Per-render values derived from the fields above (planLayer, at render start), so that no sample
    // repeats the work.
    double flareRotationCos = 1.0;
    double flareRotationSin = 0.0;
    double rotateCos = 1.0;
    double rotateSin = 0.0;
    // The colour gradient prepared for sampling once per render. When the preparation failed,
    // `gradientReady` is false and every pass of the layer that finds a star turns black.
    host::GradientRenderData gradientData;
    bool gradientReady = false;
    LayerPlan plan;
};

} // namespace nightdust
