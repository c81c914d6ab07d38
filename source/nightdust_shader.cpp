#include "nightdust_shader.h"

#include "editing/shader_editing.h"
#include "render/layers/layer_reading.h"
#include "render/render_snapshot.h"
#include "render/sample_evaluation.h"
#include "render/stars/star_list.h"

#include <new>

namespace nightdust {

StarShader::StarShader() : snapshot_(std::make_unique<RenderSnapshot>()) {}

// A shader destroyed between render start and render end still owns its layers' noise generators.
StarShader::~StarShader() {
    releaseNoise(*snapshot_);
}

host::ShaderData* StarShader::allocate() {
    try {
        return new StarShader();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool StarShader::initDefaults(BaseShader* node) {
    return writeInstanceDefaults(node);
}

bool StarShader::handleMessage(BaseShader* node, Int32 type, void* data) {
    // Sent during a render from every render thread: the render path, not the panel's.
    if (type == host::msg::EVALUATE_SAMPLES) {
        if (data)
            nightdust::evaluateSamples(*snapshot_, *static_cast<host::SampleBlockRecord*>(data));
        return true;
    }
    // Samples with volume data (this shader as a mask on the sky sphere): answered where their volumes
    // take no part, else left to be sampled one by one.
    if (type == host::msg::EVALUATE_SKY_SAMPLES) {
        if (data && nightdust::volumesTakeNoPart(*snapshot_))
            nightdust::evaluateSamples(*snapshot_, *static_cast<host::SampleBlockRecord*>(data));
        return true;
    }
    // After render start, from the host's own thread: the stars it draws itself.
    if (type == host::msg::LIST_STARS) {
        if (data)
            nightdust::listStars(*snapshot_, *static_cast<host::StarListRecord*>(data));
        return true;
    }
    if (type == host::msg::CHECK_SETTINGS) {
        if (data && node)
            *static_cast<host::SettingsProblem*>(data) = firstPopulationProblem(node->data());
        return true;
    }
    return handlePanelMessage(node, type, data);
}

bool StarShader::buildDescription(BaseShader* node, Description* description, Int32& flags) {
    switch (describeShader(node, description, flags, layerSeedTable_)) {
    case Described::Failed:
        return false;
    case Described::Partly:
        return true;
    case Described::Fully:
        break;
    }
    return host::ShaderData::buildDescription(node, description, flags);
}

bool StarShader::isParameterEnabled(BaseShader* node, const DescID& id) {
    return parameterEnabled(node, id);
}

Int32 StarShader::beginRender(BaseShader* node, const RenderInitRecord& record) {
    if (!node)
        return -100;
    return nightdust::beginRender(*snapshot_, *node, record);
}

void StarShader::endRender(BaseShader*) {
    nightdust::endRender(*snapshot_);
}

// The sample path, inlined here: one call from the host's shader node on.
Color StarShader::evaluateSample(BaseShader*, SampleRecord& sample) {
    return nightdust::evaluateSample(*snapshot_, sample);
}

Int32 StarShader::renderInfo(BaseShader*) {
    return nightdust::renderInfo();
}

} // namespace nightdust
