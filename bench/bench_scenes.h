#pragma once

#include "nightdust_ids.h"
#include "nightdust_shader.h"

#include <host/nodes/document.h>
#include <host/nodes/node.h>
#include <host/plugins/shader.h>

#include <memory>

namespace nightdust::bench {

// A mask shader of one colour, safe to sample from every thread.
class ConstantMask final : public host::ShaderData {
public:
    explicit ConstantMask(host::Color color) : color_(color) {}
    host::Color evaluateSample(host::BaseShader*, host::SampleRecord&) override { return color_; }

private:
    host::Color color_;
};

// A document with one material holding a new Nightdust instance.
class BenchScene {
public:
    BenchScene() {
        material_ = document_.addMaterial();
        shader_ = static_cast<host::BaseShader*>(material_->children().append(
            std::make_unique<host::BaseShader>(SHADER_PLUGIN_ID, std::make_unique<StarShader>())));
        shader_->shaderData()->initDefaults(shader_);
    }

    host::SettingsContainer& data() { return shader_->data(); }
    const RenderSnapshot& snapshot() { return static_cast<StarShader*>(shader_->shaderData())->snapshot(); }
    host::BaseShader& shader() { return *shader_; }
    host::Document& document() { return document_; }

    host::BaseShader* addMask(host::Color color) {
        return static_cast<host::BaseShader*>(material_->children().append(
            std::make_unique<host::BaseShader>(999001, std::make_unique<ConstantMask>(color))));
    }

    // One more extra layer holding layer 0's values, as if described once.
    void addExtraLayer() {
        const Int32 n = data().getInt32(EXTRA_LAYER_COUNT) + 1;
        data().setInt32(EXTRA_LAYER_COUNT, n);
        for (Int32 id = LAYER_USE; id <= LAYER_FLARE_LENGTH; ++id)
            if (const host::Value* value = data().find(id))
                data().set(extraLayerParameterId(id, n), *value);
        data().setReal(extraLayerParameterId(LAYER_HUE_SHIFT, n), data().getReal(LAYER_HUE_SHIFT));
        data().setEmptyLink(extraLayerParameterId(LAYER_MASK, n));
    }

    void begin() {
        host::RenderInitRecord record;
        record.document = &document_;
        shader_->initRender(record);
    }
    void end() { shader_->freeRender(); }

    host::Color sample(double u, double v) {
        host::SampleRecord record;
        record.p = host::Vector3{u, v, 0.0};
        return shader_->sample(record);
    }

private:
    host::Document document_;
    host::Node* material_ = nullptr;
    host::BaseShader* shader_ = nullptr;
};

// Four star-field layers at density 4.5 with glow and both flare types (one of them masked), two single
// stars with sunspots and hue shift (as a document for `nightdust render`: bench/scenes/heavy_scene.json).
inline void makeHeavy(BenchScene& scene) {
    host::SettingsContainer& data = scene.data();
    data.setReal(LAYER_DENSITY, 4.5);
    data.setReal(LAYER_GLOW, 0.3);
    data.setInt32(LAYER_SHOW_FLARES, FLARES_ALWAYS);
    data.setInt32(LAYER_FLARE_TYPE, FLARE_TWO_CROSSES);
    for (Int32 n = 1; n <= 5; ++n)
        scene.addExtraLayer();
    data.setLink(LAYER_MASK, scene.addMask(host::Color{0.5, 0.7, 0.9}));
    for (Int32 n = 1; n <= 3; ++n) {
        const auto id = [n](Int32 layer0Id) { return extraLayerParameterId(layer0Id, n); };
        data.setReal(id(LAYER_SEED), 10.0 * n + 1.37);
        data.setInt32(id(LAYER_FLARE_TYPE), n == 2 ? FLARE_ONE_CROSS : FLARE_TWO_CROSSES);
        data.setReal(id(LAYER_HUE_SHIFT), 0.5 * n);
    }
    for (Int32 n = 4; n <= 5; ++n) {
        const auto id = [n](Int32 layer0Id) { return extraLayerParameterId(layer0Id, n); };
        data.setInt32(id(LAYER_MODE), MODE_SINGLE_STAR);
        data.setReal(id(LAYER_STAR_SIZE), n == 4 ? 1.0 : 4.0);
        data.setReal(id(LAYER_STAR_X), n == 4 ? -0.2 : 0.15);
        data.setReal(id(LAYER_SUNSPOTS_EXTENT), 0.4);
        data.setReal(id(LAYER_HUE_SHIFT), 2.0);
    }
}

// One glowing single star graded with gamma 1.2 (bench/scenes/gamma_sky.json): every sample is
// graded, and the gamma is most of its cost.
inline void makeGammaSky(BenchScene& scene) {
    host::SettingsContainer& data = scene.data();
    data.setInt32(LAYER_MODE, MODE_SINGLE_STAR);
    data.setReal(LAYER_STAR_SIZE, 1.0);
    data.setReal(LAYER_GLOW, 0.3);
    data.setReal(GRADE_GAMMA, 1.2);
}

} // namespace nightdust::bench
