#pragma once

#include "app/document/json_values.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Layers to start from: the built-in presets compiled in from presets/*.json, and the user's own in
// their preset folder. A preset file is {"description": "one line", "layer": {...}}, the layer as a
// saved document holds one (any of its keys; the rest keep a new layer's values). Whole skies to start
// from are the gallery's examples, compiled in from examples/*.json.
namespace nightdust::app {

struct LayerPreset {
    std::string name; // lowercase words joined by hyphens: the file's name without .json
    std::string description;
    Json layer;
    bool user = false;
    std::string shownName; // where it came from, for messages: "built-in preset 'x'", or its file
};

// $XDG_CONFIG_HOME/nightdust/presets, else ~/.config/nightdust/presets.
std::filesystem::path userPresetFolder();

// Throws InputError unless `name` is lowercase letters and digits in words joined by single hyphens.
void checkPresetName(const std::string& name);

struct PresetList {
    std::vector<LayerPreset> presets;  // the built-in ones, then the user's, each by name
    std::vector<std::string> warnings; // user files left out, and why
};
// Every preset. A user file that does not read as a preset, or takes a built-in's name, is left out
// with a warning.
PresetList layerPresets();

// The preset of that name; InputError with a did-you-mean when there is none, or naming the file
// when the user's file of that name does not read.
LayerPreset findLayerPreset(const std::string& name);

// The preset's layer once it has loaded as layer 0 of a document (mask images found from `folder`):
// a user's preset with a wrong key or value is refused naming its file. Needs the plug-in.
Json checkedPresetLayer(const LayerPreset& preset, const std::filesystem::path& folder);

// One line for each preset: its name, padded, and its description, a user's marked as such.
std::string presetListText(const PresetList& list);

// Writes `layer` as the user's preset `name` (atomically), creating the folder. A built-in's name, a
// bad name, or (without `replace`) an existing user preset is refused. Returns the file written.
std::filesystem::path saveUserPreset(const std::string& name, const std::string& description,
                                     const Json& layer, bool replace);

// The example skies, by name (the file's name without .json).
std::vector<std::string> exampleSkyNames();
// The example's document as examples/ holds it; InputError with a did-you-mean for an unknown name.
Json exampleSky(const std::string& name);
// One line for each example: its name, padded, and what it is (skybox or flat texture, its layers).
std::string exampleListText();

} // namespace nightdust::app
