/*
 * Reads a JSON scene document into a Scene, and changes single values of a loaded scene from
 * KEY=VALUE text. The text of a file is parsed first, then the document's shape is checked, then
 * the render settings and the root shader's parameters are filled in. Loading is recursive: a link
 * parameter makes a child shader, and a child of the plug-in's own type is loaded like the root,
 * one level deeper. A ValuePlace travels with each value so that a failure can name the spot in
 * the document.
 */
#include "app_errors.h"
#include "document_shape.h"
#include "input_file.h"
#include "mask_kinds.h"
#include "mask_values.h"
#include "scene_document.h"
#include "scene_keys.h"

#include <host/builtin_shaders.h>
#include <nightdust/parameters.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace nightdust::app {

namespace {

// Applies document values to the instances of one scene.
class Loader {
public:
    // Keeps a reference, so the scene must outlive the loader. The file name serves only as the
    // start of the places named in messages.
    Loader(Scene& scene, std::string file) : scene_(scene), file_(std::move(file)) {}

    ValuePlace topLevel() const { return {file_, ""}; }

    // Loads a scene object into a Nightdust instance: extra layers first, through the panel's own
    // button and description request, then the values.
    void loadInstance(const Json& object, host::BaseShader& shader, const ValuePlace& place, int depth,
                      bool topLevel) {
        expectObject(object, place);
        const Json* layers = nullptr;
        // The first pass only checks the names and finds the layers, so an unknown key at this
        // level fails before any parameter is written.
        for (const auto& [name, value] : object.items()) {
            if (name == "layers")
                layers = &value;
            else if (topLevel && name == "render_settings")
                continue; // the caller's
            else if (!topLevel && name == "shader")
                continue; // the mask's type, read by the caller
            else if (!findGlobalKey(name))
                place.key(name).fail(topLevel && depth == 0 ? "unknown key"
                                                            : "unknown key of a nightdust mask");
        }
        if (layers && !layers->is_array())
            place.key("layers").fail("expected a list of layers");

        // One press per extra layer, then one description request, which writes every new layer's
        // first values: the same values as a request after each press, without describing the
        // earlier layers again and again.
        const std::size_t layerCount = layers ? layers->size() : 0;
        // Layer 0 needs no press, so the loop starts at 1: a list of three layers presses twice
        // and expects an extra layer count of 1, then 2. This relies on a shader that has no extra
        // layers yet. A missing, empty or one-entry list presses nothing.
        for (std::size_t i = 1; i < layerCount; ++i) {
            pressButton(shader, ADD_LAYER);
            if (extraLayerCount(shader) != static_cast<host::Int32>(i))
                place.key("layers").index(i).fail("the plug-in did not add this layer");
        }
        // The request has to come before the loops below, so that the document's values are
        // written after the first values and replace them.
        if (layerCount > 1 && !describePanel(shader))
            place.key("layers").fail("the plug-in could not give the extra layers their first values (out of "
                                     "memory?)");

        // A name that findGlobalKey does not know got through the first pass as layers,
        // render_settings or shader, and is passed over here.
        for (const auto& [name, value] : object.items())
            if (const ParameterKey* key = findGlobalKey(name))
                applyParameter(shader, *key, key->id, value, place.key(name), depth);

        // A parameter that a layer object leaves out is not written and keeps the value it has, so
        // an empty object is a valid layer.
        for (std::size_t i = 0; i < layerCount; ++i) {
            const ValuePlace layerPlace = place.key("layers").index(i);
            const Json& layer = expectObject((*layers)[i], layerPlace);
            for (const auto& [name, value] : layer.items()) {
                const ParameterKey* key = findLayerKey(name);
                if (!key)
                    layerPlace.key(name).fail("unknown layer key");
                // The key table holds the id in layer 0; layerParameterId turns it into the id of
                // the same parameter in layer i.
                applyParameter(shader, *key, layerParameterId(key->id, static_cast<host::Int32>(i)), value,
                               layerPlace.key(name), depth);
            }
        }
        // Sent once, after all values are set. Masks below this shader have had their own update
        // by then, because makeMask finishes a mask before setMask links it.
        shader.sendMessage(host::msg::UPDATE);
    }

    // One parameter of an instance, converted by the key's type.
    void applyParameter(host::BaseShader& shader, const ParameterKey& key, host::Int32 id, const Json& value,
                        const ValuePlace& place, int depth) {
        host::SettingsContainer& data = shader.data();
        // The cases write to `id`, not to key.id, because a layer key's own id is only right for
        // layer 0.
        switch (key.type) {
        case KeyType::Bool:
            data.setBool(id, readBool(value, place));
            break;
        case KeyType::Integer:
            data.setInt32(id, readInt32(value, place));
            break;
        case KeyType::Real:
            data.setReal(id, readReal(value, place));
            break;
        case KeyType::Color:
            data.setColor(id, readColor(value, place));
            break;
        case KeyType::Choice:
            data.setInt32(id, readChoice(key, value, place));
            break;
        case KeyType::Gradient:
            // Null takes the entry out of the container. Saving writes null for an absent
            // gradient, so the two directions agree.
            if (value.is_null()) {
                data.remove(id);
            } else {
                const std::vector<host::GradientKnot> knots = readKnots(value, place);
                host::Gradient gradient;
                gradient.setSetting(host::GRADIENT_MODE, 0);
                for (const host::GradientKnot& k : knots)
                    gradient.insertKnot(k);
                data.setCustomData(id, gradient);
            }
            break;
        case KeyType::Link:
            setMask(shader, id, value, place, depth);
            break;
        }
    }

private:
    // Takes a choice by name or by number. A name must be in the key's list, but a number goes to
    // readInt32 without a look at the list. Saving relies on that: it writes a value without a
    // name as its number.
    static host::Int32 readChoice(const ParameterKey& key, const Json& value, const ValuePlace& place) {
        if (value.is_string()) {
            const std::string name = value.get<std::string>();
            if (auto v = choiceValue(key, name))
                return *v;
            place.fail("unknown choice '" + name + "' (expected " + choiceList(key) + ")");
        }
        if (!value.is_number())
            place.fail("expected one of " + choiceList(key) + " or its number");
        return readInt32(value, place);
    }

    // Whether another layer of the instance links this mask.
    bool linkedElsewhere(host::BaseShader& shader, const host::Node* mask, host::Int32 exceptId) {
        const host::Int32 count = extraLayerCount(shader);
        // The count covers the extra layers only, and layer 0 comes on top, hence <=: with two
        // extra layers the mask links of layers 0, 1 and 2 are compared. `exceptId` is the link
        // that is being changed.
        for (host::Int32 n = 0; n <= count; ++n) {
            const host::Int32 id = layerParameterId(LAYER_MASK, n);
            if (id != exceptId && shader.data().getLink(id, &scene_.document()) == mask)
                return true;
        }
        return false;
    }

    // Points a link at a newly made mask, or at nothing for null. The old mask is looked up first,
    // because the link is overwritten, and freed last: if the new description fails in makeMask,
    // the link still holds the old mask.
    void setMask(host::BaseShader& shader, host::Int32 id, const Json& value, const ValuePlace& place,
                 int depth) {
        host::Node* previous = shader.data().getLink(id, &scene_.document());
        if (value.is_null()) {
            shader.data().setEmptyLink(id);
        } else {
            // The root instance has depth 0, so its masks are made at depth 1, and the masks of
            // those at depth 2.
            host::Node* mask = makeMask(shader, value, place, depth + 1);
            shader.data().setLink(id, mask);
        }
        // A replaced mask that this instance made and no other layer uses goes with it.
        if (previous && previous->owner() == &shader && !linkedElsewhere(shader, previous, id)) {
            // The uid is read from the node, so the stored text has to go before the node is
            // freed.
            scene_.imageFileTexts.erase(previous->uid());
            host::freeObject(previous);
        }
    }

    // Makes the mask a document describes as a child shader of `owner`.
    host::Node* makeMask(host::BaseShader& owner, const Json& value, const ValuePlace& place, int depth) {
        expectObject(value, place);
        if (!value.contains("shader"))
            place.fail("a mask needs \"shader\": " + maskKindList());
        const Json& typeValue = value["shader"];
        if (!typeValue.is_string())
            place.key("shader").fail("expected the name of a shader: " + maskKindList());
        const std::string type = typeValue.get<std::string>();
        const MaskKind* kind = findMaskKind(type);
        if (!kind)
            place.key("shader").fail("unknown shader '" + type + "' (expected " + maskKindList() + ")");

        if (kind->shaderType == SHADER_PLUGIN_ID) {
            // Only a mask of the plug-in's own type can hold further masks, so the depth is tested
            // here alone. A mask at exactly MAX_MASK_DEPTH still passes.
            if (depth > MAX_MASK_DEPTH)
                place.fail("masks are nested deeper than " + std::to_string(MAX_MASK_DEPTH) + " levels");
            auto* mask = static_cast<host::BaseShader*>(owner.children().append(newNightdustShader()));
            // With topLevel false, loadInstance passes over "shader", which was read above, and
            // refuses render_settings as an unknown key.
            loadInstance(value, *mask, place, depth, false);
            return mask;
        }

        std::unique_ptr<host::BaseShader> made = host::allocShader(kind->shaderType);
        if (!made)
            place.fail("the host could not make a " + type + " shader");
        // The owner's child list takes over the shader, and `mask` only points to it from here on.
        // setMask later compares the owner to decide whether it may free a mask.
        auto* mask = static_cast<host::BaseShader*>(owner.children().append(std::move(made)));
        bool hasFile = false;
        for (const auto& [name, field] : value.items()) {
            if (name == "shader")
                continue;
            const ValuePlace fieldPlace = place.key(name);
            const MaskKey* key = nullptr;
            for (const MaskKey& k : kind->keys)
                if (k.name == name)
                    key = &k;
            if (!key)
                fieldPlace.fail("unknown key of a " + type + " mask");
            setMaskValue(*mask, *key, field, fieldPlace);
            // Remembers whether a file key occurred at all; the keys can come in any order, so the
            // test has to wait until the loop is done.
            hasFile = hasFile || key->value == MaskValue::File;
        }
        if (kind->shaderType == host::shadertype::IMAGE && !hasFile)
            place.fail("an image mask needs \"file\": the path of a PNG file");
        // The update goes out once all fields are set, and the image's error is asked for only
        // after it, so that it concerns the file named here.
        mask->sendMessage(host::msg::UPDATE);
        if (kind->shaderType == host::shadertype::IMAGE) {
            const auto* image = dynamic_cast<const host::ImageShader*>(mask->shaderData());
            if (image && !image->error().empty())
                place.key("file").fail(image->error());
        }
        return mask;
    }

    void setMaskValue(host::BaseShader& mask, const MaskKey& key, const Json& field,
                      const ValuePlace& place) {
        host::SettingsContainer& data = mask.data();
        switch (key.value) {
        case MaskValue::Color:
            data.setColor(key.id, readColor(field, place));
            break;
        case MaskValue::Integer:
            data.setInt32(key.id, readInt32(field, place));
            break;
        case MaskValue::Real:
            data.setReal(key.id, readMaskReal(key, field, place));
            break;
        case MaskValue::Axis:
            data.setInt32(key.id, readMaskAxis(field, place));
            break;
        case MaskValue::Choice:
            data.setInt32(key.id, readMaskChoice(key, field, place));
            break;
        case MaskValue::Pair: {
            // A pair takes two neighbouring ids: a first value of 2 and a second of 3 are stored
            // as 2 at key.id and 3 at key.id + 1. The id after a pair's key must therefore belong
            // to the pair.
            const auto [first, second] = readMaskPair(key, field, place);
            data.setReal(key.id, first);
            data.setReal(key.id + 1, second);
            break;
        }
        case MaskValue::Gradient: {
            host::Gradient gradient;
            gradient.setSetting(host::GRADIENT_MODE, 0);
            for (const host::GradientKnot& k : readKnots(field, place))
                gradient.insertKnot(k);
            data.setCustomData(key.id, gradient);
            break;
        }
        case MaskValue::File:
            // An empty text is refused because setImageFile would treat it as a relative path and
            // end up with the scene's folder itself.
            if (!field.is_string() || field.get<std::string>().empty())
                place.fail("expected the path of a PNG file");
            setImageFile(mask, key.id, field.get<std::string>());
            break;
        }
    }

    // Keeps the path in two forms. With the folder "scenes" and the text "img/a.png", the shader
    // gets "scenes/img/a.png", while the text is kept under the mask's uid, so that saving writes
    // "img/a.png" again. An absolute path reaches the shader without the folder.
    void setImageFile(host::BaseShader& mask, host::Int32 id, const std::string& text) {
        std::filesystem::path path(text);
        if (path.is_relative())
            path = scene_.folder / path;
        mask.data().setString(id, path.string());
        scene_.imageFileTexts[mask.uid()] = text;
    }

    Scene& scene_;
    std::string file_;
};

// Writes only the settings that are present, so a call with a single key leaves the other setting
// as it was.
void loadRenderSettings(Scene& scene, const Json& value, const ValuePlace& place) {
    expectObject(value, place);
    for (const auto& [name, field] : value.items()) {
        if (name == "engine")
            scene.engine = readInt32(field, place.key(name));
        else if (name == "film_aspect")
            scene.filmAspect = readReal(field, place.key(name));
        else
            place.key(name).fail("unknown key (render_settings has engine and film_aspect)");
    }
}

std::string describeParseError(const nlohmann::json::parse_error& e) {
    // The library's text starts with its own error code; keep what follows "parse error at ...: ".
    std::string what = e.what();
    const std::size_t at = what.find(": ", what.find("parse error"));
    if (at != std::string::npos)
        what = what.substr(at + 2);
    return "byte " + std::to_string(e.byte) + ": malformed JSON: " + what;
}

} // namespace

Scene loadSceneJson(const Json& document, const std::string& shownName, const std::filesystem::path& folder) {
    Scene scene;
    // Has to be set before loading, since setImageFile joins relative image paths to it.
    scene.folder = folder;
    Loader loader(scene, shownName);
    const ValuePlace place = loader.topLevel();
    expectObject(document, place);
    // Runs on the whole document before any of it is applied, as loadInstance and makeMask call
    // each other for nested masks.
    checkDocumentShape(document, place);
    if (document.contains("render_settings"))
        loadRenderSettings(scene, document["render_settings"], place.key("render_settings"));
    loader.loadInstance(document, scene.shader(), place, 0, true);
    return scene;
}

Scene loadScene(const std::filesystem::path& file) {
    const std::string shownName = file.string();
    const std::string content = readInputFile(file, MAX_DOCUMENT_BYTES);
    Json document;
    try {
        document = Json::parse(content);
    } catch (const nlohmann::json::parse_error& e) {
        throw InputError(shownName + ": " + describeParseError(e));
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double: the library names the token but not its place.
        const std::string what = e.what();
        // For a message with "parsing '1e999'" the token starts 9 characters after `open`, the
        // length of "parsing '", and ends before the next quote: 1e999. Its position in the
        // content is reported counting from 1. If any of these searches fails, the message below
        // goes out without a position.
        const std::size_t open = what.find("parsing '");
        const std::size_t close = open == std::string::npos ? open : what.find('\'', open + 9);
        if (close != std::string::npos) {
            const std::string token = what.substr(open + 9, close - open - 9);
            const std::size_t at = content.find(token);
            if (at != std::string::npos)
                throw InputError(shownName + ": byte " + std::to_string(at + 1) +
                                 ": number out of range: " + token);
        }
        throw InputError(shownName + ": malformed JSON: number out of range");
    } catch (const nlohmann::json::exception& e) {
        // parse_error and out_of_range derive from this type, so the general handler has to stay
        // last.
        throw InputError(shownName + ": malformed JSON: " + e.what());
    }
    // A bare name such as scene.json has an empty parent path; "." makes the current folder
    // explicit.
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    return loadSceneJson(document, shownName, folder);
}

void applyAssignment(Scene& scene, const std::string& shownName, const std::string& assignment) {
    // The split is at the first '=', so the value may contain more of them. An empty key is
    // refused, while an empty value goes on as an empty string.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("'" + assignment +
                         "': expected KEY=VALUE, e.g. grade_gamma=1.2 or layers.1.density=2.5");
    const std::string keyText = assignment.substr(0, equals);
    const std::string valueText = assignment.substr(equals + 1);
    // A value that is not JSON is taken as a bare word: a choice name such as single_star.
    Json value = Json::parse(valueText, nullptr, false);
    // JSON comes first: 1.2 becomes a number, true a bool and null a null, while single_star does
    // not parse and becomes a string.
    if (value.is_discarded())
        value = Json(valueText);

    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = keyText.find('.', start);
        // "layers.1.density" has dots at 6 and 8 and gives "layers", "1" and "density". At the
        // last part `dot` is npos, and substr stops at the end of the text. Two dots in a row give
        // an empty part.
        parts.push_back(keyText.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }

    Loader loader(scene, shownName);
    const ValuePlace top = loader.topLevel();
    if (parts.size() == 1) {
        const ParameterKey* key = findGlobalKey(parts[0]);
        if (!key)
            top.key(keyText).fail("unknown key");
        loader.applyParameter(scene.shader(), *key, key->id, value, top.key(parts[0]), 0);
    } else if (parts.size() == 2 && parts[0] == "render_settings") {
        // Wrapping the value in a one-key object lets loadRenderSettings check the name and the
        // type.
        loadRenderSettings(scene, Json::object({{parts[1], value}}), top.key("render_settings"));
    } else if (parts.size() == 3 && parts[0] == "layers") {
        const std::string& indexText = parts[1];
        const host::Int32 count = extraLayerCount(scene.shader());
        // Digits alone rule out signs and spaces, and at most nine of them keep the number to
        // 999999999, which stol and the cast to Int32 both hold.
        if (indexText.empty() || indexText.size() > 9 ||
            indexText.find_first_not_of("0123456789") != std::string::npos)
            top.key(keyText).fail("expected layers.N.key with N a layer number");
        const long layer = std::stol(indexText);
        const ValuePlace layerPlace = top.key("layers").index(static_cast<std::size_t>(layer));
        // The count of extra layers is also the highest layer number, so layer == count is still
        // valid. An assignment cannot add a layer.
        if (layer > count)
            layerPlace.fail("no such layer: the document has layers 0 to " + std::to_string(count));
        const ParameterKey* key = findLayerKey(parts[2]);
        if (!key)
            layerPlace.key(parts[2]).fail("unknown layer key");
        // This value did not go through checkDocumentShape, so a mask given here is checked on its
        // own, at depth 1, the depth setMask gives it.
        checkMaskShape(value, layerPlace.key(parts[2]), 1);
        loader.applyParameter(scene.shader(), *key,
                              layerParameterId(key->id, static_cast<host::Int32>(layer)), value,
                              layerPlace.key(parts[2]), 0);
    } else {
        top.key(keyText).fail("unknown key");
    }
    // applyParameter sends no update itself, so it follows here.
    scene.shader().sendMessage(host::msg::UPDATE);
}

} // namespace nightdust::app
