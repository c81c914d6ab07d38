/*
 * Connects shader nodes to the plug-in objects that implement them. A BaseShader owns its
 * ShaderData and forwards calls to it, passing itself along, and falls back to a neutral answer
 * when it has none. allocShader builds the pair from the registered plug-in.
 */
#include "shader.h"

#include "plugin_registry.h"

#include <new>

namespace host {

// These defaults match the answers of a node without plug-in data: messages succeed, parameters
// are enabled, no description is built and the render calls yield zero values.
ShaderData::~ShaderData() = default;
bool ShaderData::initDefaults(BaseShader*) {
    return true;
}
bool ShaderData::handleMessage(BaseShader*, Int32, void*) {
    return true;
}
bool ShaderData::buildDescription(BaseShader*, Description*, Int32&) {
    return false;
}
bool ShaderData::isParameterEnabled(BaseShader*, const DescID&) {
    return true;
}
Int32 ShaderData::beginRender(BaseShader*, const RenderInitRecord&) {
    return 0;
}
void ShaderData::endRender(BaseShader*) {}
Color ShaderData::evaluateSample(BaseShader*, SampleRecord&) {
    return Color{};
}
Int32 ShaderData::renderInfo(BaseShader*) {
    return 0;
}

BaseShader::BaseShader(Int32 typeId, std::unique_ptr<ShaderData> data)
    : Node(typeId), data_(std::move(data)) {}

// The plug-in object goes first, while the node (its container, children, tracks) is still whole.
BaseShader::~BaseShader() {
    data_.reset();
}

bool BaseShader::sendMessage(Int32 type, void* data) {
    // The node handles the message first, but its result is dropped: the caller gets the plug-in's
    // answer.
    Node::sendMessage(type, data);
    return data_ ? data_->handleMessage(this, type, data) : true;
}

Int32 BaseShader::initRender(const RenderInitRecord& record) {
    return data_ ? data_->beginRender(this, record) : 0;
}

void BaseShader::freeRender() {
    if (data_)
        data_->endRender(this);
}

Color BaseShader::sample(SampleRecord& sample) {
    return data_ ? data_->evaluateSample(this, sample) : Color{};
}

bool BaseShader::getDescription(Description& description, Int32& flags) {
    return data_ ? data_->buildDescription(this, &description, flags) : false;
}

bool BaseShader::getEnabling(const DescID& id) {
    return data_ ? data_->isParameterEnabled(this, id) : true;
}

Int32 BaseShader::renderInfo() {
    return data_ ? data_->renderInfo(this) : 0;
}

std::unique_ptr<BaseShader> allocShader(Int32 typeId) {
    const PluginRecord* plugin = findPlugin(typeId);
    if (!plugin || plugin->type != plugintype::SHADER || !plugin->allocate)
        return nullptr;
    // Owned from the start, so the early returns below also free the plug-in object.
    std::unique_ptr<ShaderData> data(plugin->allocate());
    if (!data)
        return nullptr;
    std::unique_ptr<BaseShader> shader;
    try {
        shader = std::make_unique<BaseShader>(typeId, std::move(data));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    shader->setName(plugin->name);
    // Runs last because the plug-in receives the finished, named node. If it refuses, the node and
    // its data are destroyed and the caller gets null.
    if (!shader->shaderData()->initDefaults(shader.get()))
        return nullptr;
    return shader;
}

} // namespace host
