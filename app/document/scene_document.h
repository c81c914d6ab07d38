#pragma once

#include "app/document/json_values.h"
#include "app/document/scene.h"

#include <filesystem>
#include <string>

// Scene documents: JSON files holding one Nightdust instance, its masks and the render settings.
namespace nightdust::app {

// What loading does with an image mask whose file cannot be read: fail (a render needs the pixels), or
// keep the mask with its file name and a warning in Scene::warnings, so that a command that edits or
// describes the document can replace or clear it.
enum class MissingImages { Refused, Kept };

// Reads and loads a document the way a user builds the instance: a new instance, one add-layer press
// and one description request per extra layer, then the file's values. Throws InputError naming the
// file and the key path (or the byte position of malformed JSON).
Scene loadScene(const std::filesystem::path& file, MissingImages missingImages = MissingImages::Refused);

// The folder a document's relative mask paths start from: that of the file its symbolic links lead to,
// where saves write it, so that the document renders the same by any name.
std::filesystem::path documentFolder(const std::filesystem::path& file);
// Loads an already parsed document; `shownName` names it in errors, relative mask images start at
// `folder`.
Scene loadSceneJson(const Json& document, const std::string& shownName, const std::filesystem::path& folder,
                    MissingImages missingImages = MissingImages::Refused);

// Applies one edit KEY=VALUE: KEY is a global key ("grade_gamma"), "layers.N.key" or
// "render_settings.key", reaching on through a layer's mask ("layers.1.mask.scale") and a nested
// instance's keys and layers ("layers.2.mask.layers.0.density") at any depth; VALUE is JSON, a bare choice
// name, or a number in the panel's unit ("350%", "90deg", "90°"). A real beyond the panel's limits is
// refused, one beyond its slider is kept with a warning in Scene::warnings. Throws InputError naming
// `shownName`.
void applyAssignment(Scene& scene, const std::string& shownName, const std::string& assignment);

// Every parameter of every layer, every global and the render settings.
Json sceneToJson(const Scene& scene);
// A linked mask as a document writes it, or null.
Json maskToJson(const Scene& scene, const host::Node* mask);

// Writes the document atomically.
void saveScene(const Scene& scene, const std::filesystem::path& file);

} // namespace nightdust::app
