#pragma once

#include "nightdust_ids.h"
#include "nightdust_shader.h"
#include "render/render_snapshot.h"

#include <host/nodes/document.h>
#include <host/nodes/gradient.h>
#include <host/nodes/node.h>
#include <host/plugins/shader.h>

#include <memory>
#include <vector>

namespace nightdust::testsupport {

inline constexpr Int32 NIGHTDUST_TYPE = SHADER_PLUGIN_ID;
inline constexpr Int32 MASK_TYPE = 999001;

// A mask shader that answers a fixed colour and records what it was asked.
class FixedMask final : public host::ShaderData {
public:
    explicit FixedMask(host::Color color) : color(color) {}

    Int32 beginRender(host::BaseShader*, const host::RenderInitRecord&) override {
        ++begins;
        return 0;
    }
    void endRender(host::BaseShader*) override { ++ends; }
    host::Color evaluateSample(host::BaseShader*, host::SampleRecord& sample) override {
        if (!record)
            return color; // shared by render threads: nothing written
        ++samples;
        lastCoordinate = sample.p;
        if (sample.vd)
            lastVolumePosition = sample.vd->p;
        return color;
    }

    host::Color color;
    bool record = true;
    int begins = 0;
    int ends = 0;
    int samples = 0;
    host::Vector3 lastCoordinate;
    host::Vector3 lastVolumePosition;
};

// A document with one material that holds a new Nightdust instance (defaults written), as the host
// would set one up, and helpers to render it.
class Scene {
public:
    Scene() {
        material = document.addMaterial();
        shader = static_cast<host::BaseShader*>(material->children().append(
            std::make_unique<host::BaseShader>(NIGHTDUST_TYPE, std::make_unique<StarShader>())));
        star().initDefaults(shader);
    }

    StarShader& star() { return *static_cast<StarShader*>(shader->shaderData()); }
    const RenderSnapshot& snapshot() { return star().snapshot(); }
    host::SettingsContainer& data() { return shader->data(); }

    // Adds a fixed-colour mask shader to the document (beside the Nightdust shader).
    FixedMask& addMask(host::Color color, host::BaseShader** node = nullptr) {
        auto mask = std::make_unique<FixedMask>(color);
        FixedMask& ref = *mask;
        auto* added = static_cast<host::BaseShader*>(
            material->children().append(std::make_unique<host::BaseShader>(MASK_TYPE, std::move(mask))));
        if (node)
            *node = added;
        return ref;
    }

    // Sets the extra layer count and writes layer n's parameters as layer 0's defaults (a stand-in for
    // the description builder), with `use` on.
    void addExtraLayer() {
        const Int32 n = data().getInt32(EXTRA_LAYER_COUNT) + 1;
        data().setInt32(EXTRA_LAYER_COUNT, n);
        for (const Parameter& parameter : layerParameters()) {
            if (const host::Value* value = data().find(parameter.id))
                data().set(extraLayerParameterId(parameter.id, n), *value);
        }
    }

    Int32 begin(bool withDocument = true) {
        host::RenderInitRecord record;
        record.document = withDocument ? &document : nullptr;
        return star().beginRender(shader, record);
    }
    void end() { star().endRender(shader); }

    host::Color sample(double u, double v, double w = 0.0) {
        host::SampleRecord record;
        record.p = host::Vector3{u, v, w};
        return star().evaluateSample(shader, record);
    }

    host::Document document;
    host::Node* material = nullptr;
    host::BaseShader* shader = nullptr;
};

// A scene that exercises every part of the sample path: four star-field layers at density 4.5 with
// glow and every flare type, one of them masked, and two single stars with sunspots and hue shifts.
inline void makeHeavy(Scene& scene) {
    host::SettingsContainer& data = scene.data();
    host::BaseShader* maskNode = nullptr;
    scene.addMask(host::Color{0.5, 0.7, 0.9}, &maskNode).record = false;
    data.setReal(LAYER_DENSITY, 4.5);
    data.setReal(LAYER_SCALE, 0.8);
    data.setReal(LAYER_GLOW, 0.3);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_ALWAYS);
    data.setInt32(LAYER_FLARE_TYPE, FLARE_TWO_CROSSES);
    data.setLink(LAYER_MASK, maskNode);
    data.setReal(LAYER_ROTATE, 0.4);
    for (Int32 n = 1; n <= 5; ++n)
        scene.addExtraLayer();
    const Int32 flareTypes[] = {FLARE_ONE_CROSS, FLARE_SINGLE, FLARE_TWO_CROSSES};
    for (Int32 n = 1; n <= 3; ++n) {
        const auto id = [n](Int32 layer0Id) { return extraLayerParameterId(layer0Id, n); };
        data.setEmptyLink(id(LAYER_MASK));
        data.setReal(id(LAYER_SEED), 10.0 * n + 1.37);
        data.setReal(id(LAYER_GLOW), 0.2);
        data.setInt32(id(LAYER_FLARE_TYPE), flareTypes[n - 1]);
        data.setInt32(id(LAYER_SHOW_FLARES), n == 2 ? FLARES_SIZE_DEPENDENT : FLARES_ALWAYS);
        data.setInt32(id(LAYER_COLOR_MODE), n == 3 ? COLOR_MODE_SIZE_DEPENDENT : COLOR_MODE_RANDOM);
        data.setReal(id(LAYER_SCALE), 1.5);
        data.setReal(id(LAYER_HUE_SHIFT), 0.7 * n);
    }
    for (Int32 n = 4; n <= 5; ++n) {
        const auto id = [n](Int32 layer0Id) { return extraLayerParameterId(layer0Id, n); };
        data.setEmptyLink(id(LAYER_MASK));
        data.setInt32(id(LAYER_MODE), MODE_SINGLE_STAR);
        data.setReal(id(LAYER_STAR_SIZE), n == 4 ? 1.0 : 6.0);
        data.setReal(id(LAYER_STAR_X), n == 4 ? -0.2 : 0.15);
        data.setReal(id(LAYER_STAR_Y), n == 4 ? 0.1 : -0.1);
        data.setReal(id(LAYER_SUNSPOTS_EXTENT), 0.4);
        data.setReal(id(LAYER_SUNSPOTS_SCALE), 0.5);
        data.setInt32(id(LAYER_SUNSPOTS_SEED), 17 * n);
        data.setReal(id(LAYER_HUE_SHIFT), 2.0);
        data.setReal(id(LAYER_GLOW), 0.2);
        data.setInt32(id(LAYER_SHOW_FLARES), FLARES_ALWAYS);
    }
    data.setReal(GRADE_CONTRAST, 0.1);
    data.setReal(GRADE_SATURATION, 0.2);
    data.setReal(GRADE_GAMMA, 1.1);
}

// A gradient of one colour everywhere.
inline host::Gradient constantGradient(host::Color color) {
    host::Gradient gradient;
    gradient.insertKnot(host::GradientKnot{color, 1.0, 0.0, 0.5, 0, 2});
    return gradient;
}

// A layer as a test sets it up: its settings and the sunspot noise the render would own for it (the
// test's own; a snapshot releases no noise).
struct TestLayer : LayerSettings {
    host::Noise* noise = nullptr;
};

// A snapshot holding the given layers, for the generator functions that read only the snapshot,
// planned as render start plans it (gradients prepared, per-render values worked out).
struct SnapshotWith {
    explicit SnapshotWith(std::vector<TestLayer> layers, double aspect = 1.0) {
        snapshot.aspect = aspect;
        for (const TestLayer& layer : layers) {
            snapshot.settings.append(layer);
            LayerResources owned;
            owned.noise = layer.noise;
            snapshot.owned.append(owned);
        }
        planRender(snapshot);
    }
    RenderSnapshot snapshot;
};

// A layer with the values a new instance's layer 0 renders with (no gradient).
inline TestLayer defaultLayer() {
    TestLayer layer;
    layer.use = true;
    layer.density = 1.0;
    layer.scale = 0.5;
    layer.showFlares = FLARES_NEVER;
    layer.starSize = 0.5;
    layer.brightness = 1.0;
    layer.color = host::Color{0.9, 0.69, 0.25};
    layer.seed = 25.87;
    layer.sunspotsScale = 1.0;
    layer.sunspotsSeed = 3579;
    layer.flareType = FLARE_ONE_CROSS;
    layer.flareWidthComplement = 0.25;
    layer.flareLengthComplement = 0.75;
    return layer;
}

} // namespace nightdust::testsupport
