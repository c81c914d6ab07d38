/*
 * Turns a scene document, or one KEY=VALUE assignment, into settings on the Nightdust instance
 * that a Scene holds. A whole document is parsed, has its shape checked and is then walked by
 * Loader, which recurses through loadInstance, applyParameter, setMask and makeMask for as long as
 * masks nest. An assignment is split at its dots and followed by Assigner down to one parameter,
 * which it hands to the same Loader code, so both routes share the type checks. A ValuePlace
 * travels along with each value so that an error can name the file and key path. Both routes write
 * into the same Scene: its shader, its render settings, its warnings and the image paths as typed.
 */
#include "app/document/document_shape.h"
#include "app/document/mask_kinds.h"
#include "app/document/mask_values.h"
#include "app/document/panel_units.h"
#include "app/document/scene_document.h"
#include "app/document/scene_keys.h"
#include "app/document/suggestions.h"
#include "app/system/app_errors.h"
#include "app/system/input_file.h"

#include <host/masks/builtin_shaders.h>
#include <nightdust/parameters.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace nightdust::app {

namespace {

// "unknown key" with a likely meant global key, or a hint for a layer key given at the top.
std::string unknownGlobalKey(const std::string& name, bool inFile) {
    // An exact layer key is tested before any guess at spelling, since the name is right and
    // merely misplaced. The assignment wording spells out the path: for density it reads "use
    // layers.N.density (layers.0.density is the first layer)".
    if (findLayerKey(name))
        return "unknown key; " + name + " is a layer key: " +
               (inFile ? std::string("put it in a layer of \"layers\"")
                       : "use layers.N." + name + " (layers.0." + name + " is the first layer)");
    // A layer key is suggested just when no global key is close to the name. With a near match in
    // both tables, the last line suggests the global one, which is what belongs at this level.
    if (const std::optional<std::string> layerKey = closestName(name, layerKeyNames());
        layerKey && !closestName(name, globalKeyNames()))
        return "unknown key; did you mean the layer key " +
               (inFile ? "'" + *layerKey + "' in a layer of \"layers\"" : "layers.N." + *layerKey) + "?";
    return "unknown key" + didYouMean(name, globalKeyNames());
}

// "unknown key of a noise mask", with a likely meant key of that kind.
std::string unknownMaskKey(const MaskKind& kind, const std::string& name) {
    std::vector<std::string_view> names;
    for (const MaskKey& k : kind.keys)
        names.push_back(k.name);
    return "unknown key of a " + std::string(kind.name) + " mask" + didYouMean(name, names);
}

// Gives a pointer into the kind's own key table, or null when the kind has no such key. Callers
// turn the null into an error that lists near matches from the same table.
const MaskKey* findMaskKey(const MaskKind& kind, std::string_view name) {
    for (const MaskKey& k : kind.keys)
        if (k.name == name)
            return &k;
    return nullptr;
}

// Settings the plug-in cannot render (a `stars` layer's slope of 0, say), named by their key path.
void refuseUnrenderable(host::BaseShader& shader, const ValuePlace& place) {
    host::SettingsProblem problem;
    shader.sendMessage(host::msg::CHECK_SETTINGS, &problem);
    // The shader answers by filling in problem, and a layer below 0 means it named none. The layer
    // number is counted within the instance asked, so place must be that instance's own path: for
    // a nested instance it already holds the outer layers and the mask key.
    if (problem.layer >= 0)
        place.key("layers")
            .index(static_cast<std::size_t>(problem.layer))
            .key(problem.key)
            .fail(problem.message);
}

// Shared by document loading and assignments, so the wording names no file syntax. As with the
// global keys, a correct name at the wrong level is reported as such before a spelling is
// suggested.
std::string unknownLayerKey(const std::string& name) {
    if (findGlobalKey(name))
        return "unknown layer key; " + name + " is a global key, outside the layers";
    return "unknown layer key" + didYouMean(name, layerKeyNames());
}

// Applies document values to the instances of one scene.
class Loader {
public:
    // Keeps a reference to the scene, which must outlive the loader. By default an image that does
    // not load is an error; a caller that wants to keep such masks has to ask for it.
    Loader(Scene& scene, std::string file, MissingImages missingImages = MissingImages::Refused)
        : scene_(scene), file_(std::move(file)), missingImages_(missingImages) {}

    ValuePlace topLevel() const { return {file_, ""}; }

    // Loads a scene object into a Nightdust instance: extra layers first, through the panel's own
    // button and description request, then the values.
    void loadInstance(const Json& object, host::BaseShader& shader, const ValuePlace& place, int depth,
                      bool topLevel) {
        expectObject(object, place);
        // The first pass sets nothing: it finds the layer list and refuses names that do not
        // belong at this level. Later passes can therefore skip a name they do not recognise,
        // because it is one of the three handled here.
        const Json* layers = nullptr;
        for (const auto& [name, value] : object.items()) {
            if (name == "layers")
                layers = &value;
            else if (topLevel && name == "render_settings")
                continue; // the caller's
            else if (!topLevel && name == "shader")
                continue; // the mask's type, read by the caller
            else if (!findGlobalKey(name))
                place.key(name).fail(topLevel && depth == 0 ? unknownGlobalKey(name, true)
                                                            : "unknown key of a nightdust mask" +
                                                                  didYouMean(name, globalKeyNames()));
        }
        if (layers && !layers->is_array())
            place.key("layers").fail("expected a list of layers");

        // One press per extra layer, then one description request, which writes every new layer's
        // first values: the same values as a request after each press, without describing the
        // earlier layers again and again.
        const std::size_t layerCount = layers ? layers->size() : 0;
        // An instance has its first layer already, so the count starts at 1: a list of three
        // layers takes two presses, and after press i there must be i extra layers. With a list of
        // one, an empty list or no list, nothing is pressed. Checking after each press puts the
        // error on the first layer that is missing.
        for (std::size_t i = 1; i < layerCount; ++i) {
            pressButton(shader, ADD_LAYER);
            if (extraLayerCount(shader) != static_cast<host::Int32>(i))
                place.key("layers").index(i).fail("the plug-in did not add this layer");
        }
        if (layerCount > 1 && !describePanel(shader))
            place.key("layers").failForMemory(
                "not enough memory: the plug-in could not give the extra layers their first values");

        // Values go in after the description request, because that request writes the new layers'
        // first values and would otherwise come on top of the document's.
        for (const auto& [name, value] : object.items())
            if (const ParameterKey* key = findGlobalKey(name))
                applyParameter(shader, *key, key->id, value, place.key(name), depth);

        for (std::size_t i = 0; i < layerCount; ++i) {
            // The list index is the layer number, with 0 for the layer the instance came with.
            // Keys a layer leaves out keep the first values they have by now.
            const ValuePlace layerPlace = place.key("layers").index(i);
            const Json& layer = expectObject((*layers)[i], layerPlace);
            for (const auto& [name, value] : layer.items()) {
                const ParameterKey* key = findLayerKey(name);
                if (!key)
                    layerPlace.key(name).fail(unknownLayerKey(name));
                // The key table holds the id of a parameter once, and layerParameterId turns it
                // into the id for layer i. Writing to key->id directly would ignore which layer
                // the value belongs to.
                applyParameter(shader, *key, layerParameterId(key->id, static_cast<host::Int32>(i)), value,
                               layerPlace.key(name), depth);
            }
        }
        // One update after all values, then the check, so that settings which depend on each other
        // are judged together and not half set. Nested instances come through here as well and are
        // checked before their owner is.
        shader.sendMessage(host::msg::UPDATE);
        refuseUnrenderable(shader, place);
    }

    // One parameter of an instance, converted by the key's type.
    void applyParameter(host::BaseShader& shader, const ParameterKey& key, host::Int32 id, const Json& value,
                        const ValuePlace& place, int depth) {
        // The readers convert and check before the setter runs, so a value of the wrong type
        // leaves this parameter as it was. A link is the exception in shape: it builds or clears a
        // whole child shader through setMask.
        host::SettingsContainer& data = shader.data();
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
            // A null takes the stored gradient out of the container, where a list of knots
            // replaces it with a freshly built one. Knots are never merged with those already
            // there.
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
    static host::Int32 readChoice(const ParameterKey& key, const Json& value, const ValuePlace& place) {
        if (value.is_string()) {
            const std::string name = value.get<std::string>();
            // Comes before the lookup because the error below repeats the name in its text.
            refuseControlCharacters(name, place);
            if (auto v = choiceValue(key, name))
                return *v;
            place.fail("unknown choice '" + name + "' (expected " + choiceList(key) + ")" +
                       didYouMean(name, choiceNames(key)));
        }
        // Strings have either returned or failed by now. The code below counts on fail not
        // returning, here as in the other checks of this class.
        if (!value.is_number())
            place.fail("expected one of " + choiceList(key) + " or its number");
        const host::Int32 number = readInt32(value, place);
        // The panel's cycle offers no other value, and the renderer would read it as some other choice.
        if (!choiceName(key, number))
            place.fail(std::to_string(number) + " is not a choice (expected " + choiceNumberList(key) + ")");
        return number;
    }

    // Whether another layer of the instance links this mask.
    bool linkedElsewhere(host::BaseShader& shader, const host::Node* mask, host::Int32 exceptId) {
        // The count leaves out the first layer, so the loop runs to count inclusive: with 2 extra
        // layers it looks at layers 0, 1 and 2. The layer whose link is being replaced is skipped
        // through exceptId.
        const host::Int32 count = extraLayerCount(shader);
        for (host::Int32 n = 0; n <= count; ++n) {
            const host::Int32 id = layerParameterId(LAYER_MASK, n);
            if (id != exceptId && shader.data().getLink(id, &scene_.document()) == mask)
                return true;
        }
        return false;
    }

    void setMask(host::BaseShader& shader, host::Int32 id, const Json& value, const ValuePlace& place,
                 int depth) {
        // The old mask is looked up before the link changes, since afterwards nothing here would
        // lead to it. The new mask is built completely before it is linked, so a mask that is
        // refused leaves the old link in place.
        host::Node* previous = shader.data().getLink(id, &scene_.document());
        if (value.is_null()) {
            shader.data().setEmptyLink(id);
        } else {
            // A mask is one level deeper than the instance that links it: masks of the document's
            // own layers are built at depth 1, and masks inside those at depth 2.
            host::Node* mask = makeMask(shader, value, place, depth + 1);
            shader.data().setLink(id, mask);
        }
        // A replaced mask that this instance made and no other layer uses goes with it.
        if (previous && previous->owner() == &shader && !linkedElsewhere(shader, previous, id)) {
            // The typed image path is stored under the mask's uid, so the entry has to go while
            // the mask can still be asked for it. The owner test above keeps a shader that belongs
            // elsewhere from being freed, and linkedElsewhere keeps a shared one.
            scene_.imageFileTexts.erase(previous->uid());
            host::freeObject(previous);
        }
    }

    // Makes the mask a document describes as a child shader of `owner`.
    host::Node* makeMask(host::BaseShader& owner, const Json& value, const ValuePlace& place, int depth) {
        // The checks run from the outside in: an object, then a "shader" entry, then a string,
        // then a known kind. Nothing is allocated until all four hold.
        expectObject(value, place);
        if (!value.contains("shader"))
            place.fail("a mask needs \"shader\": " + maskKindList());
        const Json& typeValue = value["shader"];
        if (!typeValue.is_string())
            place.key("shader").fail("expected the name of a shader: " + maskKindList());
        const std::string type = typeValue.get<std::string>();
        refuseControlCharacters(type, place.key("shader"));
        const MaskKind* kind = findMaskKind(type);
        if (!kind)
            place.key("shader").fail("unknown shader '" + type + "' (expected " + maskKindList() + ")");

        if (kind->shaderType == SHADER_PLUGIN_ID) {
            // Nightdust masks are the kind that can hold further masks, so the depth limit is
            // tested on this branch. Going past it ends the recursion between makeMask and
            // loadInstance before another instance is created.
            if (depth > MAX_MASK_DEPTH)
                place.fail("masks are nested deeper than " + std::to_string(MAX_MASK_DEPTH) + " levels");
            // The new shader is handed to the owner's child list at once and is used from there
            // through a plain pointer. That makes the instance its owner, which is what setMask
            // tests before it frees a replaced mask.
            auto* mask = static_cast<host::BaseShader*>(owner.children().append(newNightdustShader()));
            loadInstance(value, *mask, place, depth, false);
            return mask;
        }

        std::unique_ptr<host::BaseShader> made = host::allocShader(kind->shaderType);
        // A null result is refused here, before the pointer is moved into the child list and
        // dereferenced.
        if (!made)
            place.fail("the host could not make a " + type + " shader");
        auto* mask = static_cast<host::BaseShader*>(owner.children().append(std::move(made)));
        bool hasFile = false;
        for (const auto& [name, field] : value.items()) {
            if (name == "shader")
                continue;
            const ValuePlace fieldPlace = place.key(name);
            const MaskKey* key = findMaskKey(*kind, name);
            if (!key)
                fieldPlace.fail(unknownMaskKey(*kind, name));
            setMaskValue(*mask, *key, field, fieldPlace);
            // Stays true once a file key was seen, whatever keys follow it. An image mask without
            // one is refused after the loop, when it is certain that the key is absent.
            hasFile = hasFile || key->value == MaskValue::File;
        }
        if (kind->shaderType == host::shadertype::IMAGE && !hasFile)
            place.fail("an image mask needs \"file\": the path of an image file (PNG, JPEG, OpenEXR or "
                       "Radiance HDR)");
        // The update goes out after the last key and before checkImage, which asks the shader for
        // its load error.
        mask->sendMessage(host::msg::UPDATE);
        checkImage(*mask, place);
        return mask;
    }

public:
    // An image mask whose file does not load: refused, or kept with a warning.
    void checkImage(host::BaseShader& mask, const ValuePlace& place) {
        if (mask.typeId() != host::shadertype::IMAGE)
            return;
        // Image masks alone have a load error to report; for other kinds the function has returned
        // above. An empty error text means there is nothing to refuse or warn about.
        const auto* image = dynamic_cast<const host::ImageShader*>(mask.shaderData());
        if (image && !image->error().empty()) {
            if (missingImages_ == MissingImages::Refused)
                place.key("file").fail(image->error());
            // Kept with its file name, so the document can be described, edited and saved.
            scene_.warnings.push_back(place.key("file").file + ": " + place.key("file").path + ": " +
                                      image->error() + " (kept; a render needs it)");
        }
    }

    // Sets one key of a mask that is not a Nightdust instance, by the value type in the kind's key
    // table. It sends no update and does not look at image errors: makeMask does both once after
    // all keys, and Assigner does both after its single key.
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
            data.setInt32(key.id, readMaskAxis(key, field, place));
            break;
        case MaskValue::Choice:
            data.setInt32(key.id, readMaskChoice(key, field, place));
            break;
        case MaskValue::Pair: {
            // A pair takes two neighbouring ids, the key's own and the next one up, so the key
            // table must leave the id after a pair free.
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
            // An empty path is refused together with other types. Joined to the scene's folder it
            // would name the folder itself and not an image.
            if (!field.is_string() || field.get<std::string>().empty())
                place.fail("expected the path of an image file (PNG, JPEG, OpenEXR or Radiance HDR)");
            refuseControlCharacters(field.get<std::string>(), place);
            setImageFile(mask, key.id, field.get<std::string>());
            break;
        }
    }

private:
    void setImageFile(host::BaseShader& mask, host::Int32 id, const std::string& text) {
        std::filesystem::path path(text);
        // Relative paths count from the document's folder and not from the working directory:
        // "sky.png" in a scene whose folder is "scenes" becomes "scenes/sky.png". The shader gets
        // the joined path, while the text as typed is kept under the mask's uid.
        if (path.is_relative())
            path = scene_.folder / path;
        mask.data().setString(id, path.string());
        scene_.imageFileTexts[mask.uid()] = text;
    }

    Scene& scene_;
    std::string file_;
    MissingImages missingImages_;
};

// Fills in the scene fields that are not parameters of the shader. Keys that are absent leave
// their field alone, which lets an assignment pass an object with a single key.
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

std::string describeParseError(const nlohmann::json::parse_error& e, const std::string& content) {
    // The library's text starts with its own error code; keep what follows "parse error at ...: ".
    std::string what = e.what();
    const std::size_t at = what.find(": ", what.find("parse error"));
    if (at != std::string::npos)
        what = what.substr(at + 2);
    return textPosition(content, e.byte) + ": malformed JSON: " + what;
}

// Follows the key path while the document is read, to name the value a number too large for a double
// stands at: the library reports the token and its byte, not where it belongs.
class KeyPathTracker : public nlohmann::json_sax<Json> {
public:
    std::string path;     // where the parser stopped, as "layers[0].density"
    std::size_t byte = 0; // the position the parser gave

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        // Each open object or array has one frame, outermost first. An array frame counts the
        // elements finished so far, which is also the index of the one being read; an object frame
        // holds the key read last.
        frames_.push_back({false, 0, {}});
        return true;
    }
    bool key(string_t& name) override {
        frames_.back().key = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        frames_.push_back({true, 0, {}});
        return true;
    }
    bool end_array() override { return close(); }
    // Joins the open frames into a path. For {"layers": [{"density": 1}, {"density": 1e999}]} the
    // first layer's end moves the index to 1, and the error then gives "layers[1].density".
    // Returning false stops the parser, so this runs once; a number at the top level has no frames
    // and leaves the path empty.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        byte = position;
        for (const Frame& f : frames_) {
            if (f.array) {
                path += '[';
                path += std::to_string(f.index);
                path += ']';
            } else {
                if (!path.empty())
                    path += '.';
                path += f.key;
            }
        }
        return false;
    }

private:
    struct Frame {
        bool array;
        std::size_t index;
        std::string key;
    };
    bool value() {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
        return true;
    }
    bool close() {
        // The closed container is itself an element of whatever holds it, so its own frame goes
        // first and value() then counts it in the parent. The other order would raise the index of
        // the array being closed.
        frames_.pop_back();
        return value();
    }
    std::vector<Frame> frames_;
};

// The value text of an assignment as JSON; text that is not JSON is a bare word (a choice name such
// as single_star), unless it is a number too large for a double.
Json parseAssignedJson(const std::string& text, const ValuePlace& place) {
    // Newlines and tabs may lay JSON out; no other control character belongs in a value, and the JSON
    // reader would stop at a NUL as at the end, reading "2\0garbage" as 2.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte == 0x7f;
        }))
        refuseControlCharacters(text, place);
    // A list, object or quoted text that does not parse was meant as JSON, not as a bare word.
    const bool meantAsJson = !text.empty() && (text[0] == '[' || text[0] == '{' || text[0] == '"');
    // What parses as JSON is returned as it is. Text that fails and was not meant as JSON leaves
    // the handlers and goes on to the number test below.
    try {
        return parseJsonLimited(text);
    } catch (const JsonTextRefused& e) {
        place.fail(e.what());
    } catch (const nlohmann::json::parse_error& e) {
        if (meantAsJson)
            place.fail("malformed JSON value at column " + std::to_string(e.byte) + ": " + text);
    } catch (const nlohmann::json::out_of_range&) {
        if (meantAsJson)
            place.fail("number out of range in " + text + " (a double reaches about 1.8e308)");
    }
    double number = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must have been read as a number for this error: 1e999 is refused, while a
    // word that merely starts with such digits is kept as a word.
    if (ec == std::errc::result_out_of_range && ptr == text.data() + text.size())
        place.fail("number out of range: " + text + " (a double reaches about 1.8e308)");
    // A bare word becomes a JSON string, so single_star needs no quotes. Whether it is a valid
    // choice, or whether a string fits the key at all, is decided later by applyParameter.
    return Json(text);
}

// Six significant digits for messages; the stored value is never rounded by this.
std::string shortNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// An assigned value, read in the panel's unit where it has one ("350%", "90deg") and checked against the
// panel's limits: a value the panel's field refuses is refused, one beyond the slider kept with a warning.
Json assignedValue(const ParameterKey& key, const std::string& text, const ValuePlace& place,
                   std::vector<std::string>& warnings) {
    const UnitValue unitValue = readUnitValue(key, text);
    if (!unitValue.error.empty())
        place.fail(unitValue.error);
    // A text read in the panel's unit already has its stored number. Other text goes through the
    // JSON reader and is taken as a stored value, with no unit conversion.
    const Json value = unitValue.stored ? Json(*unitValue.stored) : parseAssignedJson(text, place);
    const std::string where = place.file + ": " + place.path + ": ";
    if (key.type == ParameterType::Color && value.is_array() && value.size() == 3) {
        bool above = false;
        bool bytes = true;
        for (const Json& c : value)
            if (c.is_number()) {
                above = above || c.get<double>() > 1.0;
                bytes = bytes && c.get<double>() >= 0.0 && c.get<double>() <= 255.0;
            }
        // The warning needs one component above 1 and the numbers all within 0 to 255. [255, 128,
        // 0] is answered with "did you mean [1, 0.501961, 0]?", while a 300 among them rules out
        // byte values and gives no warning. The colour is returned unchanged either way.
        if (above && bytes)
            warnings.push_back(where + "a colour component above 1 is brighter than white; for 0 to 255 " +
                               "values, did you mean [" + shortNumber(value[0].get<double>() / 255.0) + ", " +
                               shortNumber(value[1].get<double>() / 255.0) + ", " +
                               shortNumber(value[2].get<double>() / 255.0) + "]?");
    }
    // The range checks below are for real numbers with a range in the key table. Everything else
    // passes unchanged, including a wrong type, which applyParameter then refuses.
    if (key.type != ParameterType::Real || !key.range || !value.is_number())
        return value;
    const double stored = value.get<double>();
    // A guess at another meaning is made just for a number typed without a unit, since a unit
    // already says what was meant.
    const std::optional<double> meant = unitValue.stored ? std::nullopt : likelyMeant(key, stored);
    const std::string hint = meant ? "; did you mean " + bothUnits(key, *meant) + "?" : std::string();
    const std::string shown = unitValue.stored || panelFactor(key) == 1.0
                                  ? bothUnits(key, stored)
                                  : shortNumber(stored) + " is " + panelText(key, stored);
    // A seed only picks a different sky: any finite one is as good as another, as documents hold them.
    const bool anySeed = key.id == LAYER_SEED;
    switch (rangeStanding(key, stored)) {
    case RangeStanding::BeyondLimits:
        if (anySeed) {
            warnings.push_back(where + shown + ", beyond the slider's " + sliderText(key));
            break;
        }
        // The case below is reached from here in the text alone: fail does not return, so a
        // refused value does not also leave a warning.
        place.fail(shown + ", outside the panel's range " + limitsText(key) + hint);
    case RangeStanding::BeyondSlider:
        warnings.push_back(where + shown + ", beyond the slider's " + sliderText(key) + hint);
        break;
    case RangeStanding::Inside:
        break;
    }
    return value;
}

// Follows an assignment's key path from the document's instance down through layers, their masks and
// nested Nightdust instances, and sets the value it leads to with the checks and units of loading.
class Assigner {
public:
    // The loader is built with its default, so an image that does not load is refused in an
    // assignment even if the document was loaded with such images kept.
    Assigner(Scene& scene, const std::string& shownName, std::vector<std::string> parts,
             std::string valueText)
        : scene_(scene), loader_(scene, shownName), parts_(std::move(parts)),
          valueText_(std::move(valueText)) {}

    void apply() {
        const ValuePlace top = loader_.topLevel();
        // The value is wrapped in an object with one key so that loadRenderSettings can check name
        // and type as it does for a document. Paths with fewer or more parts go on to instance(),
        // which reports them as unknown.
        if (parts_.size() == 2 && parts_[0] == "render_settings")
            loadRenderSettings(scene_,
                               Json::object({{parts_[1], parseAssignedJson(valueText_, rest(top, 0))}}),
                               top.key("render_settings"));
        else
            instance(scene_.shader(), 0, top, 0);
        refuseUnrenderable(scene_.shader(), top);
    }

private:
    // parts_[at] onwards names a key of an instance `depth` masks below the document's.
    void instance(host::BaseShader& shader, std::size_t at, const ValuePlace& place, int depth) {
        const std::string& name = parts_[at];
        // The last part names a global parameter; with more parts to come, the one way down is
        // through "layers". For layers.1.density, at is 0 here, the layer number is read from part
        // 1, and layerKey continues at part 2.
        if (at + 1 == parts_.size()) {
            const ParameterKey* key = findGlobalKey(name);
            if (!key)
                place.key(name).fail(depth == 0 ? unknownGlobalKey(name, false) : unknownNestedKey(name, at));
            assign(shader, *key, key->id, place.key(name), depth);
            return;
        }
        if (name != "layers") {
            if (findGlobalKey(name))
                rest(place, at).fail(name + " holds a value, with no keys below it");
            rest(place, at).fail(depth == 0 ? "unknown key" : "unknown key of a nightdust mask");
        }
        // There must be a number and a key after it, so layers.1 alone is refused. isLayerNumber
        // also protects the conversion below: nine digits at most, 999999999, fit a 32-bit long.
        if (at + 2 == parts_.size() || !isLayerNumber(parts_[at + 1]))
            rest(place, at).fail("expected layers.N.key with N a layer number");
        const long layer = std::stol(parts_[at + 1]);
        const ValuePlace layerPlace = place.key("layers").index(static_cast<std::size_t>(layer));
        // The number of extra layers is also the highest layer number, as the first layer is 0. An
        // assignment does not add layers, so a higher number is an error.
        const host::Int32 count = extraLayerCount(shader);
        if (layer > count)
            layerPlace.fail("no such layer: the " + std::string(depth == 0 ? "document" : "mask") +
                            " has layers 0 to " + std::to_string(count));
        layerKey(shader, static_cast<host::Int32>(layer), at + 2, layerPlace, depth);
    }

    void layerKey(host::BaseShader& shader, host::Int32 layer, std::size_t at, const ValuePlace& place,
                  int depth) {
        const std::string& name = parts_[at];
        const ParameterKey* key = findLayerKey(name);
        if (!key)
            place.key(name).fail(unknownLayerKey(name));
        const host::Int32 id = layerParameterId(key->id, layer);
        // A path may end on a link key, which replaces the whole mask, or go on past it to change
        // the mask in place. Any other key has to be the last part.
        if (at + 1 == parts_.size()) {
            assign(shader, *key, id, place.key(name), depth);
            return;
        }
        if (key->type != KeyType::Link)
            rest(place, at).fail(name + " holds a value, with no keys below it");
        host::Node* mask = shader.data().getLink(id, &scene_.document());
        auto* maskShader = dynamic_cast<host::BaseShader*>(mask);
        // A null link, a node that is not a shader and a shader type outside the known kinds all
        // end up without a kind and give the same error. Keys of a mask can be set only after the
        // mask exists.
        const MaskKind* kind = maskShader ? findMaskKind(maskShader->typeId()) : nullptr;
        if (!kind)
            rest(place, at).fail("no mask at " + dotted(0, at + 1) + "; give a whole one first, as " +
                                 dotted(0, at + 1) + "={\"shader\": \"noise\"}");
        this->mask(*maskShader, *kind, at + 1, place.key(name), depth + 1);
    }

    // parts_[at] onwards names a key of a mask, itself `depth` masks below the document's instance.
    void mask(host::BaseShader& mask, const MaskKind& kind, std::size_t at, const ValuePlace& place,
              int depth) {
        const std::string& name = parts_[at];
        // A change of type would need other keys and another child shader, so it goes through
        // assigning the whole mask, where setMask builds the new one and frees the old.
        if (name == "shader")
            rest(place, at).fail("a mask's shader changes only with the whole mask: " + dotted(0, at) +
                                 "={\"shader\": ...}");
        if (kind.shaderType == SHADER_PLUGIN_ID) {
            instance(mask, at, place, depth);
            // Sent as the recursion unwinds, so the innermost mask is updated first and each
            // enclosing one after it. The document's own instance gets its update at the end of
            // applyAssignment.
            mask.sendMessage(host::msg::UPDATE);
            return;
        }
        const MaskKey* key = findMaskKey(kind, name);
        if (!key)
            place.key(name).fail(unknownMaskKey(kind, name));
        if (at + 1 != parts_.size())
            rest(place, at).fail(name + " holds a value, with no keys below it");
        const ValuePlace keyPlace = place.key(name);
        loader_.setMaskValue(mask, *key, parseAssignedJson(valueText_, keyPlace), keyPlace);
        mask.sendMessage(host::msg::UPDATE);
        // Takes the mask's place and not keyPlace, because checkImage adds "file" to the path
        // itself. It runs after any key, so changing another setting of an image mask also fails
        // while its file does not load.
        loader_.checkImage(mask, place);
    }

    // A parameter of an instance, in the panel's units and within its limits.
    void assign(host::BaseShader& shader, const ParameterKey& key, host::Int32 id, const ValuePlace& place,
                int depth) {
        const Json value = assignedValue(key, valueText_, place, scene_.warnings);
        // A mask in a document has passed checkDocumentShape before loading starts. One given in
        // an assignment arrives here as new JSON, so its shape is checked now, counted from its
        // real depth, before anything is built.
        if (key.type == KeyType::Link)
            checkMaskShape(value, place, depth + 1);
        loader_.applyParameter(shader, key, id, value, place, depth);
    }

    std::string unknownNestedKey(const std::string& name, std::size_t at) const {
        if (findLayerKey(name))
            return "unknown key of a nightdust mask; " + name + " is a layer key: use " + dotted(0, at) +
                   ".layers.N." + name;
        return "unknown key of a nightdust mask" + didYouMean(name, globalKeyNames());
    }

    // Decimal digits only, and few enough that no layer count reaches them.
    static bool isLayerNumber(const std::string& text) {
        return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    }

    // The key path as typed, parts_[from] to parts_[to - 1].
    std::string dotted(std::size_t from, std::size_t to) const {
        std::string text;
        for (std::size_t i = from; i < to; ++i)
            text += (i > from ? "." : "") + parts_[i];
        return text;
    }

    // The place of the whole path from parts_[at], a layer's number as an index.
    ValuePlace rest(const ValuePlace& place, std::size_t at) const {
        ValuePlace where = place;
        for (std::size_t i = at; i < parts_.size(); ++i) {
            const bool index = i > 0 && parts_[i - 1] == "layers" && isLayerNumber(parts_[i]);
            where = index ? where.index(std::stoul(parts_[i])) : where.key(parts_[i]);
        }
        return where;
    }

    Scene& scene_;
    Loader loader_;
    std::vector<std::string> parts_;
    std::string valueText_;
};

} // namespace

Scene loadSceneJson(const Json& document, const std::string& shownName, const std::filesystem::path& folder,
                    MissingImages missingImages) {
    Scene scene;
    scene.folder = folder;
    Loader loader(scene, shownName, missingImages);
    const ValuePlace place = loader.topLevel();
    // The object test comes first because the lookups below need one. The shape of the whole
    // document is then checked before any layer or mask is created.
    expectObject(document, place);
    checkDocumentShape(document, place);
    if (document.contains("render_settings"))
        loadRenderSettings(scene, document["render_settings"], place.key("render_settings"));
    loader.loadInstance(document, scene.shader(), place, 0, true);
    return scene;
}

Scene loadScene(const std::filesystem::path& file, MissingImages missingImages) {
    const std::string shownName = file.string();
    const std::string content = readInputFile(file, MAX_DOCUMENT_BYTES);
    Json document;
    // Each failure becomes an InputError that starts with the file's name. The specific handlers
    // must stand before the one for nlohmann::json::exception, their base class, which would
    // otherwise catch them.
    try {
        document = parseJsonLimited(content);
    } catch (const JsonTextRefused& e) {
        throw InputError(shownName + ": " + e.what());
    } catch (const nlohmann::json::parse_error& e) {
        throw InputError(shownName + ": " + describeParseError(e, content));
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double: read again to learn the key it stands at.
        const std::string what = e.what();
        const std::size_t open = what.find("parsing '");
        // The library puts the number in quotes after "parsing ", and 9 is the length of that word
        // with its space and opening quote. If the message has another form, the token stays empty
        // and the error says "(too large)".
        const std::size_t close = open == std::string::npos ? open : what.find('\'', open + 9);
        const std::string token = close != std::string::npos ? what.substr(open + 9, close - open - 9) : "";
        KeyPathTracker tracker;
        Json::sax_parse(content, &tracker);
        // The tracker's byte is the token's last character, counted from 1. For [1e999] that is 6,
        // and 6 - 5 + 1 gives 2, where the number starts.
        const std::size_t start = tracker.byte >= token.size() ? tracker.byte - token.size() + 1 : 0;
        throw InputError(shownName + ": " + (tracker.path.empty() ? "top level" : tracker.path) +
                         ": number out of range: " + (token.empty() ? std::string("(too large)") : token) +
                         " at " + textPosition(content, start));
    } catch (const nlohmann::json::exception& e) {
        throw InputError(shownName + ": malformed JSON: " + e.what());
    }
    return loadSceneJson(document, shownName, documentFolder(file), missingImages);
}

// The folder that relative image paths count from. For a linked document it is the folder of the
// real file; if the link cannot be resolved, the path as given is used. A bare file name has no
// parent, and "." stands in for it.
std::filesystem::path documentFolder(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path real = file;
    // Only a document that is itself a link moves: any other keeps its paths as given, messages too.
    if (std::filesystem::is_symlink(file, ec)) {
        real = std::filesystem::canonical(file, ec);
        if (ec)
            real = file;
    }
    std::filesystem::path folder = real.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void applyAssignment(Scene& scene, const std::string& shownName, const std::string& assignment) {
    // The first equals sign separates key and value, so the value may contain more of them. An
    // empty key is refused here, which means that there is at least one part for Assigner to look
    // at.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("'" + assignment +
                         "': expected KEY=VALUE, e.g. grade_gamma=1.2 or layers.1.density=2.5");
    const std::string keyText = assignment.substr(0, equals);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = keyText.find('.', start);
        // For the last part dot is npos, and npos - start is still a huge count, which substr cuts
        // at the end of the text. Two dots in a row give an empty part, which is then looked up
        // like any other name.
        parts.push_back(keyText.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // The checks of apply() come before the update, so the document's instance is not updated for
    // an assignment that was refused.
    Assigner(scene, shownName, std::move(parts), assignment.substr(equals + 1)).apply();
    scene.shader().sendMessage(host::msg::UPDATE);
}

} // namespace nightdust::app
