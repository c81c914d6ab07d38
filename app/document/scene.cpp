/*
 * A scene is built as a host document with one material, and the Nightdust shader is attached
 * below that material. The document owns all the nodes, while Scene keeps plain pointers to the
 * shader and the render settings for quick access. The free functions act on the shader through
 * its settings, messages and description requests.
 */
#include "app/document/scene.h"

#include "app/system/app_errors.h"

#include <host/nodes/node.h>
#include <host/resources/description.h>
#include <nightdust/parameters.h>

namespace nightdust::app {

std::unique_ptr<host::BaseShader> newNightdustShader() {
    std::unique_ptr<host::BaseShader> shader = host::allocShader(SHADER_PLUGIN_ID);
    if (!shader)
        throw InputError("the Nightdust plug-in is not loaded: no shader with id " +
                         std::to_string(SHADER_PLUGIN_ID) + " is registered");
    return shader;
}

Scene::Scene() : document_(std::make_unique<host::Document>()) {
    renderSettings_ = document_->addRenderSettings();
    host::Node* material = document_->addMaterial();
    std::unique_ptr<host::BaseShader> shader = newNightdustShader();
    // The pointer is taken before ownership passes to the material, because the unique_ptr is
    // empty after the move.
    shader_ = shader.get();
    material->children().append(std::move(shader));
}

Scene::~Scene() = default;
// Moving hands over the document without relocating its nodes, so the copied pointers stay valid
// in the new scene. The old scene keeps the same pointers without owning the document and must not
// be used until it is assigned again.
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

void Scene::prepareRenderSettings(int width, int height) {
    renderSettings_->data().setInt32(host::rendersettings::RENDER_ENGINE, engine);
    // The casts avoid integer division: 1920 by 1080 gives about 1.78 instead of 1. Without a film
    // aspect, height must not be 0.
    const double aspect = filmAspect ? *filmAspect : static_cast<double>(width) / static_cast<double>(height);
    renderSettings_->data().setReal(host::rendersettings::FILM_ASPECT, aspect);
}

void startNewDocument(Scene& scene, bool skySphere) {
    scene.shader().data().setInt32(ASPECT_MODE, ASPECT_MODE_RENDER_SETTINGS);
    // When skySphere is false the setting is left as the new instance has it, not switched off.
    if (skySphere)
        scene.shader().data().setBool(SKY_SPHERE, true);
    // Sent last, so that the shader is told once both settings are in place.
    scene.shader().sendMessage(host::msg::UPDATE);
}

void pressButton(host::BaseShader& shader, host::Int32 buttonId) {
    host::DescriptionCommand command{host::DescID::oneLevel(buttonId, host::datatype::BUTTON)};
    shader.sendMessage(host::msg::DESCRIPTION_COMMAND, &command);
}

// The description itself is thrown away; callers want the request's effect on the instance and
// whether it finished.
bool describePanel(host::BaseShader& shader) {
    host::Description description;
    host::Int32 flags = 0;
    // The answer itself says little (the host's default handling answers false); the flag says whether
    // the description is whole.
    shader.getDescription(description, flags);
    return (flags & host::descflags::LOADED) != 0;
}

void requestDescription(host::BaseShader& shader) {
    if (!describePanel(shader))
        throw OutOfMemoryError("not enough memory: the plug-in could not build its attribute panel");
}

host::Int32 extraLayerCount(const host::BaseShader& shader) {
    return shader.data().getInt32(EXTRA_LAYER_COUNT, 0);
}

} // namespace nightdust::app
