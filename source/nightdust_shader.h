#pragma once

#include <nightdust/parameters.h>

#include <host/plugins/shader.h>

#include <array>
#include <memory>

namespace nightdust {

using host::BaseShader;
using host::Color;
using host::DescID;
using host::Description;
using host::Int32;
using host::RenderInitRecord;
using host::SampleRecord;
using host::SettingsContainer;

struct RenderSnapshot;

// The Nightdust shader, one per shader instance. Its parameters live in the node's settings container,
// which only the editing operations touch; rendering reads the snapshot built at render start. Each
// override forwards to the editing code (editing/) or the render code (render/).
class StarShader final : public host::ShaderData {
public:
    StarShader();
    ~StarShader() override;

    // The allocation function registered with the host.
    static host::ShaderData* allocate();

    bool initDefaults(BaseShader* node) override;
    bool handleMessage(BaseShader* node, Int32 type, void* data) override;
    bool buildDescription(BaseShader* node, Description* description, Int32& flags) override;
    bool isParameterEnabled(BaseShader* node, const DescID& id) override;

    Int32 beginRender(BaseShader* node, const RenderInitRecord& record) override;
    void endRender(BaseShader* node) override;
    Color evaluateSample(BaseShader* node, SampleRecord& sample) override;
    Int32 renderInfo(BaseShader* node) override;

    const std::array<double, 10>& layerSeedTable() const { return layerSeedTable_; }
    const RenderSnapshot& snapshot() const { return *snapshot_; }

private:
    std::array<double, 10> layerSeedTable_ = LAYER_SEED_TABLE;
    // Made with the shader, so that the sample path never finds it missing.
    std::unique_ptr<RenderSnapshot> snapshot_;
};

} // namespace nightdust
