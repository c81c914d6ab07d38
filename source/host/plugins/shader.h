#pragma once

#include "host/core/desc_id.h"
#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/nodes/node.h"
#include "host/nodes/render_records.h"
#include "host/nodes/settings_container.h"

#include <memory>

namespace host {

class BaseShader;
class Description;

// Value a shader's render information answers: the shader evaluates in texture space.
inline constexpr Int32 RENDER_INFO_FLAG = 32;

// Flags word of a description request: value 2 says the description is loaded.
namespace descflags {
inline constexpr Int32 LOADED = 2;
} // namespace descflags

// The plug-in side of a shader node. A shader plug-in derives from it; the host allocates one per
// shader instance through the allocation function the plug-in registered. The virtual operations are
// in the host's slot order; every one not overridden keeps the host's default.
class HOST_API ShaderData {
public:
    virtual ~ShaderData();
    // Instance initialisation: write the parameters' defaults into the node's container.
    virtual bool initDefaults(BaseShader* node);
    // A message to the node. Default: true.
    virtual bool handleMessage(BaseShader* node, Int32 type, void* data);
    // The description request. Default: the base handling, which answers false.
    virtual bool buildDescription(BaseShader* node, Description* description, Int32& flags);
    // Whether a parameter's control is enabled (the host also has the value and flags; unused here).
    // Default: true.
    virtual bool isParameterEnabled(BaseShader* node, const DescID& id);
    // Render start. Default: 0.
    virtual Int32 beginRender(BaseShader* node, const RenderInitRecord& record);
    // Render end.
    virtual void endRender(BaseShader* node);
    // The colour of one sample; called from all render threads at once. Default: black.
    virtual Color evaluateSample(BaseShader* node, SampleRecord& sample);
    // Render information flags. Default: 0.
    virtual Int32 renderInfo(BaseShader* node);
};

// Allocation function of a shader plug-in: a new plug-in object, or null when out of memory.
using ShaderAllocator = ShaderData* (*)();

// A shader node: a host node whose behaviour comes from its ShaderData.
class HOST_API BaseShader : public Node {
public:
    BaseShader(Int32 typeId, std::unique_ptr<ShaderData> data);
    ~BaseShader() override;

    ShaderData* shaderData() const { return data_.get(); }

    // Records the message, then hands it to the plug-in.
    bool sendMessage(Int32 type, void* data = nullptr) override;

    // Sub-shader services: render start, render end, sample.
    Int32 initRender(const RenderInitRecord& record);
    void freeRender();
    Color sample(SampleRecord& sample);
    // Every sample of `block`, in one call to a plug-in that answers EVALUATE_SAMPLES (EVALUATE_SKY_SAMPLES
    // for a block with volumes), else one by one; the same colours as sample() on each point.
    void sampleBlock(SampleBlockRecord& block);

    bool getDescription(Description& description, Int32& flags);
    bool getEnabling(const DescID& id);
    Int32 renderInfo();

private:
    std::unique_ptr<ShaderData> data_;
};

// Allocates a shader of a registered type (a plug-in or a built-in shader) and runs its instance
// initialisation. Null when the type is unknown or the allocation fails.
HOST_API std::unique_ptr<BaseShader> allocShader(Int32 typeId);

} // namespace host
