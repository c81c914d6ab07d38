#pragma once

#include <host/core/types.h>
#include <host/nodes/gradient.h>
#include <host/nodes/settings_container.h>

#include <optional>
#include <string>
#include <vector>

namespace nightdust::bench {

// The yardstick for the whole sample path: the new-instance scene's pixels computed by one tight
// function, with no host layer, no virtual call and every per-render constant worked out beforehand.
// It takes the same exact shortcuts the renderer may take for this scene (the empty last pass, only
// the cells whose star core can reach the sample, the grading of black worked out once), so the
// renderer's cost over it is what the general path, the host and the module boundary add.
struct YardstickScene {
    double aspect = 1.0;
    host::Color background; // the background gradient's only knot answers every position

    // The one star-field layer: its passes (zoom, offset, last-pass threshold) and its stars.
    std::vector<double> passZoom;
    std::vector<double> passOffset;
    double lastPassThreshold = 1.0;
    double seed = 0.0;
    double brightness = 0.0;
    bool noSizeVariation = false;
    double scale = 0.0;

    // The layer's colour gradient, knots sorted, each colour times its brightness.
    struct Knot {
        double position;
        host::Color color;
        double biasExponent; // 0 when the bias leaves the blend alone
        host::Int32 interpolation;
    };
    std::vector<Knot> knots;

    double gradeContrast = 0.0;
    double gradeBrightness = 0.0;
    double gradeSaturationFactor = 1.0;
    double gradeGamma = 1.0;
    host::Color gradedBlack;
};

// The yardstick scene for a shader's settings, or the reason why the yardstick cannot compute that
// scene (it knows only the new instance's kind: one star-field layer without glow, flares, hue shift
// or mask, over a one-knot background).
std::optional<YardstickScene> yardstickScene(const host::SettingsContainer& settings, std::string& whyNot);

// The pixel at texture coordinate (u, v).
host::Color yardstickSample(const YardstickScene& scene, double u, double v);

// The texture at one sample per pixel, pixel (x, y) at ((x + 0.5) / width, (y + 0.5) / height).
void yardstickRender(const YardstickScene& scene, int width, int height, host::Color* pixels);

} // namespace nightdust::bench
