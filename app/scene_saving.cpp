/*
 * Turns a scene into JSON and writes it to a file, the reverse of loading. Each instance is
 * written by going through the global and layer key tables and converting each value by its key's
 * type. A link leads to the mask's own object, and a mask of the plug-in's type leads back to the
 * instance conversion one level deeper. The scene is only read.
 */
#include "atomic_file.h"
#include "json_format.h"
#include "scene_document.h"
#include "scene_keys.h"

#include <host/builtin_shaders.h>
#include <host/gradient.h>
#include <nightdust/parameters.h>

namespace nightdust::app {

namespace {

// Declared ahead because maskJson and instanceToJson call each other.
Json instanceToJson(const Scene& scene, const host::BaseShader& shader, int depth);

Json gradientToJson(const host::SettingsContainer& data, host::Int32 id) {
    const auto* gradient =
        dynamic_cast<const host::Gradient*>(data.getCustomData(id, host::CUSTOMDATATYPE_GRADIENT));
    return gradient ? knotsToJson(gradient->knots()) : Json(nullptr);
}

Json maskJson(const Scene& scene, const host::Node* mask, int depth) {
    // The depth limit ends the recursion even if masks were linked in a circle; a mask beyond it
    // is written as null.
    if (!mask || depth > MAX_MASK_DEPTH)
        return nullptr;
    const host::SettingsContainer& data = mask->data();
    Json json = Json::object();
    switch (mask->typeId()) {
    case SHADER_PLUGIN_ID: {
        json["shader"] = SHADER_NAME;
        // Kept in a variable because items() refers to the object it iterates over. The instance's
        // keys go beside "shader" in one flat object, as loadInstance reads them.
        const Json instance = instanceToJson(scene, static_cast<const host::BaseShader&>(*mask), depth);
        for (const auto& [name, value] : instance.items())
            json[name] = value;
        return json;
    }
    case host::shadertype::COLOR:
        json["shader"] = "color";
        json["color"] = colorToJson(data.getColor(host::colorshader::COLOR));
        return json;
    case host::shadertype::IMAGE: {
        json["shader"] = "image";
        // Prefers the path as the document spelled it, so a relative path stays relative; an image
        // without such a text gets the shader's own file name.
        auto text = scene.imageFileTexts.find(mask->uid());
        json["file"] =
            text != scene.imageFileTexts.end() ? text->second : data.getString(host::imageshader::FILENAME);
        return json;
    }
    case host::shadertype::NOISE:
        json["shader"] = "noise";
        json["seed"] = data.getInt32(host::noiseshader::SEED);
        json["scale"] = data.getReal(host::noiseshader::SCALE);
        json["octaves"] = data.getInt32(host::noiseshader::OCTAVES);
        return json;
    case host::shadertype::GRADIENT: {
        json["shader"] = "gradient";
        // An unset axis counts as V, and any value other than U is written as "v".
        const host::Int32 axis = data.getInt32(host::gradientshader::AXIS, host::gradientshader::AXIS_V);
        json["axis"] = axis == host::gradientshader::AXIS_U ? "u" : "v";
        json["gradient"] = gradientToJson(data, host::gradientshader::GRADIENT);
        return json;
    }
    default:
        return nullptr;
    }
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
        // A value without a name is written as its number, which readChoice accepts.
        if (auto name = choiceName(key, value))
            return std::string(*name);
        return value;
    }
    case KeyType::Gradient:
        return gradientToJson(data, id);
    case KeyType::Link:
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
    // Layer 0 comes on top of the extra layers, so the list has count + 1 entries and is not empty
    // even without extra layers.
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
    // Depth 1 is that of a mask linked by the root instance.
    return maskJson(scene, mask, 1);
}

Json sceneToJson(const Scene& scene) {
    Json json = Json::object();
    Json settings = Json::object();
    settings["engine"] = scene.engine;
    // Left out when unset, so that loading the document leaves it unset too.
    if (scene.filmAspect)
        settings["film_aspect"] = *scene.filmAspect;
    json["render_settings"] = std::move(settings);
    const Json instance = instanceToJson(scene, scene.shader(), 0);
    for (const auto& [name, value] : instance.items())
        json[name] = value;
    return json;
}

void saveScene(const Scene& scene, const std::filesystem::path& file) {
    // The whole text is built before the file is touched, so a failed conversion leaves an
    // existing file as it was.
    writeTextAtomically(file, formatJson(sceneToJson(scene)));
}

} // namespace nightdust::app
