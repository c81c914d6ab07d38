/*
 * Parses a document's text and loads it as a scene ready for rendering, refusing missing images.
 */
#include "app/editor/image_job.h"

#include "app/document/scene_document.h"

namespace nightdust::app::editor {

Scene sceneForRendering(const std::string& documentText, const std::string& shownName,
                        const std::filesystem::path& folder) {
    // Malformed text throws here, before the scene is loaded.
    const Json document = Json::parse(documentText);
    return loadSceneJson(document, shownName, folder, MissingImages::Refused);
}

} // namespace nightdust::app::editor
