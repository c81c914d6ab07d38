#pragma once

#include <span>
#include <string_view>

// Files compiled into the program from the repository, so that they are found wherever it runs.
namespace nightdust::app {

struct LibraryFile {
    std::string_view name; // the file's name, with its extension
    std::string_view content;
};

// presets/*.json: the built-in layer presets.
std::span<const LibraryFile> builtInPresetFiles();
// examples/*.json: the gallery's skies.
std::span<const LibraryFile> exampleSkyFiles();

} // namespace nightdust::app
