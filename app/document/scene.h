#pragma once

#include <host/nodes/document.h>
#include <host/plugins/shader.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nightdust::app {

// One scene: a host document holding a material whose child is the Nightdust shader instance (its
// masks are the shader's children), the document's render settings, and what the scene file says
// about them that the host does not store.
class Scene {
public:
    // A new instance, as the host makes one. Throws InputError when the plug-in is not loaded.
    Scene();
    ~Scene();
    Scene(Scene&&) noexcept;
    Scene& operator=(Scene&&) noexcept;

    host::Document& document() { return *document_; }
    const host::Document& document() const { return *document_; }
    host::BaseShader& shader() { return *shader_; }
    const host::BaseShader& shader() const { return *shader_; }
    host::Node& renderSettings() { return *renderSettings_; }

    // Render settings as the document file holds them. Without a film aspect the render's width ÷
    // height is used.
    host::Int32 engine = 0;
    std::optional<double> filmAspect;

    // The folder relative mask image paths start from: the document's.
    std::filesystem::path folder;
    // Image masks' file paths as the document writes them (relative ones stay relative), by shader uid.
    std::map<host::UInt64, std::string> imageFileTexts;

    // Warnings about what was loaded or set (a mask image that cannot be read, a value beyond the
    // panel's slider), for the command to show.
    std::vector<std::string> warnings;

    // Puts the render settings into the host's render settings node for a render of this size.
    void prepareRenderSettings(int width, int height);

private:
    std::unique_ptr<host::Document> document_;
    host::BaseShader* shader_ = nullptr;
    host::Node* renderSettings_ = nullptr;
};

// What `init` and the editor's new document start from: a new instance whose stretch follows the rendered
// image's width / height (its aspect mode "render settings"), so its stars are round at any image size,
// not only in the host's square previews; with `skySphere`, Sky Sphere on, as a skybox wants it. The
// module's own new-instance values stay as they are.
void startNewDocument(Scene& scene, bool skySphere);

// A Nightdust shader instance made the way the host makes one; InputError when the plug-in is missing.
std::unique_ptr<host::BaseShader> newNightdustShader();

// The attribute panel's actions, as the host performs them.
void pressButton(host::BaseShader& shader, host::Int32 buttonId);
// One description request (the host builds the panel). False when the plug-in could not finish it: it
// then leaves out the loaded flag (out of memory, most often), and the later extra layers miss their
// first values, so nothing may be built on that instance.
[[nodiscard]] bool describePanel(host::BaseShader& shader);
// The same; InputError when the plug-in could not finish it.
void requestDescription(host::BaseShader& shader);

// The number of extra layers of an instance.
host::Int32 extraLayerCount(const host::BaseShader& shader);

} // namespace nightdust::app
