#pragma once

#include "image_writers.h"
#include "scene.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// What the editor's preview and its render to a file share with `nightdust render`: the scene loaded
// from the document's text as `render` loads the file, and the same renderer and encoders, so the
// pixels are the same bit for bit.
namespace nightdust::app::editor {

// The scene a document text describes, mask images read (a missing one is an InputError).
Scene sceneForRendering(const std::string& documentText, const std::string& shownName,
                        const std::filesystem::path& folder);

// Renders the scene at this size and sample count into `encoder`, as `render` does. False when
// `cancel` stopped it. Finished rows are counted in `rowsDone` when given. Throws InputError when the
// render cannot start or the image cannot be encoded.
bool renderEncoded(Scene& scene, ImageEncoder& encoder, int samples, const std::atomic<bool>& cancel,
                   std::atomic<int>* rowsDone = nullptr);

// The encoded file's bytes.
std::string encodedBytes(const ImageEncoder& encoder);

} // namespace nightdust::app::editor
