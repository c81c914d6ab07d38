#include "host/plugins/shader.h"

#include "host/plugins/plugin_registry.h"

#include <array>
#include <new>

namespace host {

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

namespace {

// The sub-shaders a thread is inside of, innermost last. A shader that links itself, directly or
// through others, would otherwise start or sample itself without end: the host answers such a nested
// call at once (render start: an error, sample: black) instead of recursing.
constexpr std::size_t MAX_SHADER_NESTING = 4096;

// Each thread's stack of sub-shaders, in one thread-local record so that a guard looks it up once.
struct ShaderNesting {
    std::array<const BaseShader*, MAX_SHADER_NESTING> stack{};
    std::size_t depth = 0;
};
thread_local ShaderNesting nesting;

// Looked up once per guard: the compiler would otherwise look the thread-local record up again after
// every call the guarded operation makes.
[[gnu::noinline]] ShaderNesting& threadNesting() {
    return nesting;
}

class NestingGuard {
public:
    explicit NestingGuard(const BaseShader* shader) : nesting_(threadNesting()) {
        for (std::size_t i = 0; i < nesting_.depth; ++i)
            if (nesting_.stack[i] == shader)
                return;
        if (nesting_.depth == MAX_SHADER_NESTING)
            return;
        nesting_.stack[nesting_.depth++] = shader;
        entered_ = true;
    }
    ~NestingGuard() {
        if (entered_)
            --nesting_.depth;
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool entered() const { return entered_; }

private:
    ShaderNesting& nesting_;
    bool entered_ = false;
};

} // namespace

bool BaseShader::sendMessage(Int32 type, void* data) {
    Node::sendMessage(type, data);
    return data_ ? data_->handleMessage(this, type, data) : true;
}

Int32 BaseShader::initRender(const RenderInitRecord& record) {
    NestingGuard guard(this);
    if (!guard.entered())
        return RENDER_START_UNKNOWN_ERROR; // a shader met again inside its own render start
    return data_ ? data_->beginRender(this, record) : 0;
}

void BaseShader::freeRender() {
    NestingGuard guard(this);
    if (guard.entered() && data_)
        data_->endRender(this);
}

Color BaseShader::sample(SampleRecord& sample) {
    NestingGuard guard(this);
    if (!guard.entered())
        return Color{};
    return data_ ? data_->evaluateSample(this, sample) : Color{};
}

void BaseShader::sampleBlock(SampleBlockRecord& block) {
    NestingGuard guard(this);
    block.evaluated = false;
    if (guard.entered() && data_) {
        // Not through sendMessage: render threads must not touch the node's message log.
        data_->handleMessage(this, block.volumes ? msg::EVALUATE_SKY_SAMPLES : msg::EVALUATE_SAMPLES, &block);
        if (block.evaluated)
            return;
    }
    SampleRecord record;
    VolumeData volume;
    for (Int32 i = 0; i < block.count; ++i) {
        record.p = block.points[i];
        record.vd = nullptr;
        if (block.volumes) {
            volume.p = block.volumes[i];
            record.vd = &volume;
        }
        block.colors[i] = guard.entered() && data_ ? data_->evaluateSample(this, record) : Color{};
    }
    block.evaluated = true;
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
    if (!shader->shaderData()->initDefaults(shader.get()))
        return nullptr;
    return shader;
}

} // namespace host
