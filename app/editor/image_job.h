#pragma once

#include "app/document/scene.h"

#include <filesystem>
#include <string>

// What the editor's preview and its render to a file share with `nightdust render`: the scene loaded
// from the document's text as `render` loads the file. Both then render through `render`'s own band
// renderer and file writers (sky_export.h), so their bytes are its bytes.
namespace nightdust::app::editor {

// The scene a document text describes, mask images read (a missing one is an InputError).
Scene sceneForRendering(const std::string& documentText, const std::string& shownName,
                        const std::filesystem::path& folder);

} // namespace nightdust::app::editor
