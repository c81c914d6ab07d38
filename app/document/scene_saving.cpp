/*
 * Turns a scene into JSON text and writes it to a file. The scene's shader and the masks linked
 * from it go through the same recursion: a shader's values are written key by key, a link leads to
 * a mask, and a mask of the plugin's own type is written as a whole shader again. A depth number
 * passed down this path ends the recursion. Null stands in the output for a mask or gradient that
 * can't be written, while a discarded value means its key is left out.
 */
#include "app/document/json_format.h"
#include "app/document/mask_kinds.h"
#include "app/document/mask_values.h"
#include "app/document/scene_document.h"
#include "app/document/scene_keys.h"
#include "app/system/atomic_file.h"

#include <host/masks/builtin_shaders.h>
#include <host/nodes/gradient.h>
#include <nightdust/parameters.h>

namespace nightdust::app {

namespace {

Json instanceToJson(const Scene& scene, const host::BaseShader& shader, int depth);

Json gradientToJson(const host::SettingsContainer& data, host::Int32 id) {
    // The cast gives null both for absent data and for data of another class, so either case is
    // written as JSON null.
    const auto* gradient =
        dynamic_cast<const host::Gradient*>(data.getCustomData(id, host::CUSTOMDATATYPE_GRADIENT));
    return gradient ? knotsToJson(gradient->knots()) : Json(nullptr);
}

// A key saved only when set that holds a new mask's value gives a discarded value: not written.
Json savedMaskValue(const Scene& scene, const host::Node& mask, const MaskKey& key) {
    if (key.savedWhenSet && holdsNewMaskValue(mask, key))
        return Json(Json::value_t::discarded);
    if (key.value == MaskValue::File) {
        // The path as the document wrote it, relative ones relative.
        auto text = scene.imageFileTexts.find(mask.uid());
        if (text != scene.imageFileTexts.end())
            return text->second;
    }
    return maskValueToJson(mask.data(), key);
}

Json maskJson(const Scene& scene, const host::Node* mask, int depth) {
    // No mask, a mask nested too deep and a node type without a known kind all give null. The
    // depth test also ends a chain of links that leads back to itself.
    const MaskKind* kind = mask && depth <= MAX_MASK_DEPTH ? findMaskKind(mask->typeId()) : nullptr;
    if (!kind)
        return nullptr;
    Json json = Json::object();
    json["shader"] = kind->name;
    if (kind->shaderType == SHADER_PLUGIN_ID) {
        // The result needs a name because items() only refers to it; a temporary here could be
        // gone before the loop reads it.
        const Json instance = instanceToJson(scene, static_cast<const host::BaseShader&>(*mask), depth);
        for (const auto& [name, value] : instance.items())
            json[name] = value;
        return json;
    }
    for (const MaskKey& key : kind->keys)
        if (Json value = savedMaskValue(scene, *mask, key); !value.is_discarded())
            json[std::string(key.name)] = std::move(value);
    return json;
}

Json parameterToJson(const Scene& scene, const host::SettingsContainer& data, const ParameterKey& key,
                     host::Int32 id, int depth) {
    switch (key.type) {
    case KeyType::Bool:
        return data.getBool(id);
    case KeyType::Integer:
        return data.getInt32(id);
    case KeyType::Real:
        return data.getReal(id);
    case KeyType::Color:
        return colorToJson(data.getColor(id));
    case KeyType::Choice: {
        const host::Int32 value = data.getInt32(id);
        // A number without a name is written as it is, so the value isn't lost.
        if (auto name = choiceName(key, value))
            return std::string(*name);
        return value;
    }
    case KeyType::Gradient:
        return gradientToJson(data, id);
    case KeyType::Link:
        // Only following a link adds to the depth: the scene's shader is at 0, its masks at 1, and
        // masks of a nested shader at 2.
        return maskJson(scene, data.getLink(id, &scene.document()), depth + 1);
    }
    return nullptr;
}

Json instanceToJson(const Scene& scene, const host::BaseShader& shader, int depth) {
    const host::SettingsContainer& data = shader.data();
    Json json = Json::object();
    for (const ParameterKey& key : globalKeys())
        json[std::string(key.key)] = parameterToJson(scene, data, key, key.id, depth);
    Json layers = Json::array();
    const host::Int32 count = extraLayerCount(shader);
    // Layer 0 exists besides the extra ones, hence <=: a count of 2 writes layers 0, 1 and 2.
    for (host::Int32 n = 0; n <= count; ++n) {
        Json layer = Json::object();
        for (const ParameterKey& key : layerKeys())
            layer[std::string(key.key)] =
                parameterToJson(scene, data, key, layerParameterId(key.id, n), depth);
        layers.push_back(std::move(layer));
    }
    json["layers"] = std::move(layers);
    return json;
}

} // namespace

Json maskToJson(const Scene& scene, const host::Node* mask) {
    // Starts at 1, the depth of a mask linked directly from the scene's shader, so both routes
    // reach the same nesting limit.
    return maskJson(scene, mask, 1);
}

Json sceneToJson(const Scene& scene) {
    Json json = Json::object();
    Json settings = Json::object();
    settings["engine"] = scene.engine;
    if (scene.filmAspect)
        settings["film_aspect"] = *scene.filmAspect;
    json["render_settings"] = std::move(settings);
    const Json instance = instanceToJson(scene, scene.shader(), 0);
    for (const auto& [name, value] : instance.items())
        json[name] = value;
    return json;
}

void saveScene(const Scene& scene, const std::filesystem::path& file) {
    // The whole text is built before the write begins, so an exception during conversion leaves
    // the file untouched.
    writeTextAtomically(file, formatJson(sceneToJson(scene)));
}

} // namespace nightdust::app
