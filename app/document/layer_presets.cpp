/*
 * Supplies named layer presets and example skies, and saves presets of the user's own. Built-in
 * and user preset files pass through the same parser, presetFromText, which checks the file's
 * shape but not the keys inside its layer; checkedPresetLayer tests those by loading the layer as
 * a document. A built-in name wins over a user file in listing and lookup, and saving under one is
 * refused. Presets are not cached here, so a file added to the folder is seen by the next call.
 */
#include "app/document/layer_presets.h"

#include "app/document/json_format.h"
#include "app/document/library_files.h"
#include "app/document/scene_document.h"
#include "app/document/suggestions.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/input_file.h"
#include "app/system/message_text.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace nightdust::app {

namespace {

// A preset is one layer and a line of text: far below this.
constexpr std::size_t MAX_PRESET_BYTES = std::size_t{1} << 20;
// Counted in bytes and without the ".json" that the file's name adds.
constexpr std::size_t MAX_NAME_LENGTH = 64;

// Drops the ending only when it is there: "faint.json" has 10 characters and keeps 5, while
// "faint" stays whole.
std::string stemOf(std::string_view fileName) {
    return std::string(fileName.substr(0, fileName.size() - (fileName.ends_with(".json") ? 5 : 0)));
}

// The name becomes part of a path in userPresetFile, so the rule that leaves out slashes and dots
// also keeps that path inside the preset folder. The empty test must come first, since front() and
// back() need a character.
bool isPresetName(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME_LENGTH || name.front() == '-' || name.back() == '-' ||
        name.find("--") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there and
// count as below 0x20. Line breaks are among the characters found, which is what holds a
// description to one line.
bool holdsControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// {"description": "...", "layer": {...}} and nothing else.
LayerPreset presetFromText(const std::string& text, const std::string& name, const std::string& shownName) {
    Json file;
    // The parser's errors are turned into InputError naming the file, the one type layerPresets
    // catches to leave out a bad user file and go on with the others.
    try {
        file = parseJsonLimited(text);
    } catch (const JsonTextRefused& e) {
        throw InputError(shownName + ": " + e.what());
    } catch (const nlohmann::json::parse_error& e) {
        throw InputError(shownName + ": malformed JSON at " + textPosition(text, e.byte));
    } catch (const nlohmann::json::out_of_range&) {
        throw InputError(shownName + ": a number too large for a double");
    }
    const ValuePlace place{shownName, ""};
    if (!file.is_object())
        place.fail("expected an object {\"description\": \"one line\", \"layer\": {...}}");
    // Comes before the tests for missing keys, so a misspelt key such as "layers" is named itself
    // instead of being reported as a missing "layer".
    for (const auto& [key, value] : file.items())
        if (key != "description" && key != "layer")
            place.key(key).fail("unknown key of a preset (it holds description and layer)");
    // A missing description becomes null and fails the string test like a value of the wrong type.
    // That test must stay first, as get would throw the library's own error for a value that is
    // not a string.
    const Json description = file.value("description", Json());
    if (!description.is_string() || holdsControlCharacter(description.get<std::string>()))
        place.key("description").fail("expected one line of text");
    if (!file.contains("layer") || !file["layer"].is_object())
        place.key("layer").fail("expected a layer object, as a document's layers hold one");
    return {name, description.get<std::string>(), std::move(file["layer"]), false, shownName};
}

// An error in a built-in file is thrown to the caller, not made a warning as layerPresets does for
// a user's file.
std::vector<LayerPreset> builtInPresets() {
    std::vector<LayerPreset> presets;
    for (const LibraryFile& file : builtInPresetFiles()) {
        const std::string name = stemOf(file.name);
        presets.push_back(presetFromText(std::string(file.content), name, "built-in preset '" + name + "'"));
    }
    return presets;
}

// Callers check the name with isPresetName or checkPresetName first; nothing is checked here.
// Throws when userPresetFolder finds no folder.
std::filesystem::path userPresetFile(const std::string& name) {
    return userPresetFolder() / (name + ".json");
}

LayerPreset readUserPreset(const std::filesystem::path& file, const std::string& name) {
    LayerPreset preset = presetFromText(readInputFile(file, MAX_PRESET_BYTES), name, file.string());
    preset.user = true;
    return preset;
}

// Pads to the longest name plus two spaces: with names of 4 and 9 bytes the shorter gets 7 spaces,
// and both second columns start after 11. Widths are bytes, so the columns line up for ASCII
// names.
std::string paddedLines(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::string text;
    for (const auto& [name, what] : rows)
        text += name + std::string(width - name.size() + 2, ' ') + what + "\n";
    return text;
}

} // namespace

std::filesystem::path userPresetFolder() {
    // Unset, empty and relative values all fail the test below and fall through to HOME.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base directory rules take only an absolute path; a relative one is ignored.
    if (config && *config == '/')
        return std::filesystem::path(config) / "nightdust" / "presets";
    const char* home = std::getenv("HOME");
    if (!home || *home == '\0')
        throw InputError("no folder for your presets: neither XDG_CONFIG_HOME nor HOME is set");
    return std::filesystem::path(home) / ".config" / "nightdust" / "presets";
}

void checkPresetName(const std::string& name) {
    if (!isPresetName(name))
        throw InputError("preset name '" + name +
                         "': lowercase letters and digits in words joined by "
                         "hyphens (faint-star-dust), at most " +
                         std::to_string(MAX_NAME_LENGTH) + " characters");
}

PresetList layerPresets() {
    PresetList list;
    list.presets = builtInPresets();
    // User presets are appended to the same vector, so this count marks where the built-in ones
    // end. The lambda calls begin() anew each time because push_back may move the elements.
    const std::size_t builtIns = list.presets.size();
    const auto isBuiltIn = [&list, builtIns](const std::string& name) {
        return std::any_of(list.presets.begin(), list.presets.begin() + static_cast<std::ptrdiff_t>(builtIns),
                           [&name](const LayerPreset& p) { return p.name == name; });
    };
    std::filesystem::path folder;
    try {
        folder = userPresetFolder();
    } catch (const InputError& e) {
        list.warnings.push_back(e.what()); // the built-in ones are still there
        return list;
    }
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // A folder that does not exist sets `ec`, so the loop does not run and the list holds just the
    // built-in presets, without a warning.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json")
            files.push_back(it->path());
    // A directory is read in no set order; sorting keeps the list and its warnings the same from
    // one run to the next.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        const std::string name = file.stem().string();
        if (!isPresetName(name)) {
            list.warnings.push_back(file.string() + ": left out: a preset's name is lowercase words joined "
                                                    "by hyphens");
        } else if (isBuiltIn(name)) {
            list.warnings.push_back(file.string() + ": left out: a built-in preset has that name");
        } else {
            try {
                list.presets.push_back(readUserPreset(file, name));
            } catch (const InputError& e) {
                list.warnings.push_back(std::string(e.what()) + " (left out)");
            }
        }
    }
    return list;
}

LayerPreset findLayerPreset(const std::string& name) {
    // The loop keeps the returned vector alive until it ends, so the match can be moved out of it;
    // without the move, returning through the reference would copy the preset.
    for (LayerPreset& preset : builtInPresets())
        if (preset.name == name)
            return std::move(preset);
    std::error_code ec;
    // The name is tested before it is made into a path. symlink_status does not follow links, so a
    // link to a missing file still counts as there, and the read then reports that file instead of
    // an unknown preset.
    if (isPresetName(name) && std::filesystem::symlink_status(userPresetFile(name), ec).type() !=
                                  std::filesystem::file_type::not_found)
        return readUserPreset(userPresetFile(name), name);
    // The whole list is built only on this failing path, for the suggestion. `names` holds views
    // into it, so `list` must outlive them.
    const PresetList list = layerPresets();
    std::vector<std::string_view> names;
    for (const LayerPreset& preset : list.presets)
        names.push_back(preset.name);
    throw InputError("unknown layer preset '" + name + "'" + didYouMean(name, names) +
                     " (nightdust layer --presets lists them)");
}

// The loaded scene is dropped, as the load is done for the errors it throws. What comes back is
// the layer as the preset wrote it, so laying it over a new layer touches just the keys the preset
// gives.
Json checkedPresetLayer(const LayerPreset& preset, const std::filesystem::path& folder) {
    Json document = {{"layers", Json::array({preset.layer})}};
    loadSceneJson(document, preset.shownName, folder, MissingImages::Kept);
    return preset.layer;
}

std::string presetListText(const PresetList& list) {
    std::vector<std::pair<std::string, std::string>> rows;
    // The mark goes in front of the description, not the name, so the name column shows exactly
    // what findLayerPreset takes.
    for (const LayerPreset& preset : list.presets)
        rows.emplace_back(preset.name, (preset.user ? "(yours) " : "") + printableText(preset.description));
    return paddedLines(rows);
}

std::filesystem::path saveUserPreset(const std::string& name, const std::string& description,
                                     const Json& layer, bool replace) {
    checkPresetName(name);
    // layerPresets would leave such a file out and findLayerPreset would return the built-in one,
    // so the saved preset could not be reached.
    for (const LayerPreset& preset : builtInPresets())
        if (preset.name == name)
            throw InputError("preset name '" + name + "': a built-in preset has it; choose another");
    // The same test presetFromText makes, so a description accepted here is not refused when the
    // file is read back.
    if (holdsControlCharacter(description))
        throw InputError("--description: one line of text, without control characters");
    const std::filesystem::path file = userPresetFile(name);
    std::error_code ec;
    if (!replace && std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found)
        throw InputError(file.string() + ": already exists (use --force to replace it)");
    // A folder that already exists is no error. Success also clears `ec`, which the test above may
    // have left set for a missing file.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw InputError(file.parent_path().string() + ": cannot make the folder: " + ec.message());
    const Json preset = {{"description", description}, {"layer", layer}};
    // Passes the `replace` choice on to the write as well, since a file may have appeared after
    // the test above.
    writeTextAtomically(file, formatJson(preset), replace ? ExistingTarget::Replace : ExistingTarget::Refuse);
    return file;
}

std::vector<std::string> exampleSkyNames() {
    std::vector<std::string> names;
    for (const LibraryFile& file : exampleSkyFiles())
        names.push_back(stemOf(file.name));
    return names;
}

Json exampleSky(const std::string& name) {
    for (const LibraryFile& file : exampleSkyFiles())
        if (stemOf(file.name) == name)
            return parseJsonLimited(std::string(file.content));
    const std::vector<std::string> names = exampleSkyNames();
    // Views into `names`, which must stay alive until the message is built.
    const std::vector<std::string_view> candidates(names.begin(), names.end());
    throw InputError("unknown example '" + name + "'" + didYouMean(name, candidates) +
                     " (nightdust init --examples lists them)");
}

std::string exampleListText() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& name : exampleSkyNames()) {
        const Json sky = exampleSky(name);
        // A sky without a "layers" key counts as 0 and is listed with "0 layers"; only a count of
        // 1 takes the singular.
        const std::size_t layers = sky.value("layers", Json::array()).size();
        rows.emplace_back(
            name, std::string(sky.value("sky_sphere", false) ? "skybox (Sky Sphere on)" : "flat texture") +
                      ", " + std::to_string(layers) + (layers == 1 ? " layer" : " layers"));
    }
    return paddedLines(rows);
}

} // namespace nightdust::app
