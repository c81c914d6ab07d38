#include "app/document/describe.h"

#include "app/document/panel_units.h"
#include "app/document/scene_document.h"
#include "app/document/scene_keys.h"
#include "app/system/app_errors.h"
#include "app/system/memory_reserve.h"

#include <host/nodes/gradient.h>
#include <host/resources/description.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

namespace nightdust::app {

namespace {

// The two members run in parallel: enabled[i] is the state of description.entries()[i]. Code that
// filters or reorders one must do the same to the other.
struct Panel {
    host::Description description;
    std::vector<bool> enabled;
};

Panel buildPanel(Scene& scene) {
    Panel panel;
    host::Int32 flags = 0;
    scene.shader().getDescription(panel.description, flags);
    // Without the loaded flag the plug-in did not finish the panel (out of memory, most often).
    if ((flags & host::descflags::LOADED) == 0)
        throw OutOfMemoryError("not enough memory: the plug-in could not build its attribute panel");
    // The plug-in may have recovered from a failed allocation on the way, spending that reserve.
    keepMemoryForFailuresOrStop();
    for (const host::DescriptionEntry& entry : panel.description.entries())
        panel.enabled.push_back(scene.shader().getEnabling(entry.id));
    return panel;
}

// More than an entry of the panel takes in `describe --json`'s list and its text, with room to spare.
constexpr std::size_t DESCRIBED_ENTRY_BYTES = 4096;

// The render engine under which the plug-in disables Material Switch.
constexpr host::Int32 SWITCH_DISABLING_ENGINE = 1036219;

// The parameter an id of the panel belongs to (a global, or a layer parameter in any layer), or null.
const ParameterKey* parameterOf(host::Int32 id) {
    // Globals and the first layer use the ids exactly as the tables list them, so a plain
    // comparison settles those before any arithmetic on extra layers.
    for (const ParameterKey& key : globalKeys())
        if (key.id == id)
            return &key;
    for (const ParameterKey& key : layerKeys())
        if (key.id == id)
            return &key;
    // Ids below the base cannot lie in an extra layer's block. Leaving here also keeps the
    // subtraction below from going negative, where division would round towards zero and give a
    // wrong layer.
    if (id < EXTRA_LAYER_BASE)
        return nullptr;
    // Blocks are EXTRA_LAYER_STRIDE ids long and the first one belongs to layer 1, since layer 0
    // uses the table's ids. An id of EXTRA_LAYER_BASE + 2 * EXTRA_LAYER_STRIDE divides to 2 and so
    // lies in layer 3.
    const host::Int32 layer = (id - EXTRA_LAYER_BASE) / EXTRA_LAYER_STRIDE + 1;
    // Computes the id each key would have in that layer and compares, so an id inside the block
    // that belongs to no parameter still ends as null.
    for (const ParameterKey& key : layerKeys())
        if (extraLayerParameterId(key.id, layer) == id)
            return &key;
    return nullptr;
}

// The document key path `set` takes for a parameter's id ("grade_gamma", "layers.1.density"), or null.
Json keyPath(host::Int32 id) {
    // Searches in the same order as parameterOf, so that an entry's key path and its choices refer
    // to the same parameter.
    for (const ParameterKey& key : globalKeys())
        if (key.id == id)
            return std::string(key.key);
    for (const ParameterKey& key : layerKeys())
        if (key.id == id)
            return "layers.0." + std::string(key.key);
    if (id < EXTRA_LAYER_BASE)
        return nullptr;
    // Same block arithmetic as in parameterOf: the first extra block gives 1, which becomes
    // "layers.1." in the path.
    const host::Int32 layer = (id - EXTRA_LAYER_BASE) / EXTRA_LAYER_STRIDE + 1;
    for (const ParameterKey& key : layerKeys())
        if (extraLayerParameterId(key.id, layer) == id)
            return "layers." + std::to_string(layer) + "." + std::string(key.key);
    return nullptr;
}

// A button's name as `press` takes it, or null.
Json buttonName(const host::DescriptionEntry& entry) {
    if (entry.id.levels[0].dataType != host::datatype::BUTTON)
        return nullptr;
    // Only these three buttons have a name; any other button gives null, as an entry of another
    // type does.
    switch (entry.id.firstLevelId()) {
    case ABOUT:
        return "about";
    case ADD_LAYER:
        return "add-layer";
    case REMOVE_LAYER:
        return "remove-layer";
    default:
        return nullptr;
    }
}

// The unit a real is shown in; values stay in stored units.
Json unitName(const host::DescriptionEntry& entry) {
    if (entry.id.levels[0].dataType != host::datatype::REAL)
        return nullptr;
    // An entry without a unit attribute reads as a plain real and gets null, the same as a unit
    // other than percent or degree.
    const host::Int32 unit = entry.attributes.getInt32(host::descattr::UNIT, host::unit::REAL);
    if (unit == host::unit::PERCENT)
        return "percent";
    if (unit == host::unit::DEGREE)
        return "degrees";
    return nullptr;
}

// A number attribute of the entry (a limit, the slider's ends, the step), in stored units, or null.
Json numberAttribute(const host::DescriptionEntry& entry, host::Int32 attribute) {
    // Looks for the attribute itself instead of reading it with a default, so a limit of 0 stays
    // distinct from no limit at all.
    const host::Value* value = entry.attributes.find(attribute);
    if (!value)
        return nullptr;
    if (value->type() == host::ValueType::Real)
        return value->asReal();
    if (value->type() == host::ValueType::Int32)
        return value->asInt32();
    return nullptr;
}

// A cycle's choices with their document names and panel labels, or null.
Json choicesJson(host::Int32 id) {
    // The choices come from the parameter table, not from the entry's own cycle container, because
    // only the table has the document names. An id outside the table therefore gives null even if
    // the panel shows a cycle for it.
    const ParameterKey* key = parameterOf(id);
    if (!key || key->type != KeyType::Choice)
        return nullptr;
    Json list = Json::array();
    for (const Choice& choice : key->choices)
        list.push_back({{"value", choice.value}, {"name", choice.key}, {"label", choice.label}});
    return list;
}

// Names of the host's data types, for describe --json.
std::string dataTypeName(host::Int32 type) {
    switch (type) {
    case host::datatype::GROUP:
        return "group";
    case host::datatype::COLOR:
        return "color";
    case host::datatype::BUTTON:
        return "button";
    case host::datatype::LONG:
        return "integer";
    case host::datatype::REAL:
        return "real";
    case host::datatype::LINK:
        return "link";
    case host::datatype::STRING:
        return "string";
    case host::datatype::BOOL:
        return "bool";
    case host::datatype::GRADIENT:
        return "gradient";
    // A type not listed gives an empty name; describeJson still writes its number as "data_type".
    default:
        return "";
    }
}

// An entry the panel shows without a label: the plug-in's own bookkeeping in an extra layer's block
// (the flag that the layer has its first values), named by what it is.
std::string unlabelledName(const host::DescriptionEntry& entry) {
    const host::Int32 id = entry.id.firstLevelId();
    // The remainder is the id's offset within its block, so offset 2 is recognised in every extra
    // layer: EXTRA_LAYER_BASE + EXTRA_LAYER_STRIDE + 2 leaves 2 just as EXTRA_LAYER_BASE + 2 does.
    // Other unlabelled entries show their bare id.
    if (id > EXTRA_LAYER_BASE && (id - EXTRA_LAYER_BASE) % EXTRA_LAYER_STRIDE == 2)
        return std::string("(layer has its first values, #").append(std::to_string(id)).append(")");
    return std::string("#").append(std::to_string(id));
}

// Falls back to the short name when the full one is empty. The result can still be empty, which
// TextPanel relies on to spot layout groups and entries that need unlabelledName.
std::string label(const host::DescriptionEntry& entry) {
    std::string text = entry.attributes.getString(host::descattr::NAME);
    if (text.empty())
        text = entry.attributes.getString(host::descattr::SHORT_NAME);
    return text;
}

// An entry without the attribute counts as visible.
bool hidden(const host::DescriptionEntry& entry) {
    return entry.attributes.getBool(host::descattr::HIDE, false);
}

// The stored value of an entry, or null when it holds none.
Json entryValue(const Scene& scene, const host::DescriptionEntry& entry) {
    const host::Int32 id = entry.id.firstLevelId();
    const host::SettingsContainer& data = scene.shader().data();
    const host::Int32 type = entry.id.levels[0].dataType;
    // Links are handled before the contains test, so maskToJson also decides the result for a link
    // that is not stored.
    if (type == host::datatype::LINK)
        return maskToJson(scene, data.getLink(id, &scene.document()));
    // A missing value must become null here; the typed getters below would otherwise have to
    // supply something that looks like a stored value.
    if (!data.contains(id))
        return nullptr;
    switch (type) {
    case host::datatype::BOOL:
        return data.getBool(id);
    case host::datatype::LONG:
        // An extra layer's sunspot seed is first stored as a real; show what is stored.
        if (const host::Value* stored = data.find(id); stored && stored->type() == host::ValueType::Real)
            return stored->asReal();
        return data.getInt32(id);
    case host::datatype::REAL:
        return data.getReal(id);
    case host::datatype::COLOR:
        return colorToJson(data.getColor(id));
    case host::datatype::STRING:
        return data.getString(id);
    case host::datatype::GRADIENT: {
        // The cast gives null both for absent custom data and for data of another class, and
        // either case is reported as null.
        const auto* g =
            dynamic_cast<const host::Gradient*>(data.getCustomData(id, host::CUSTOMDATATYPE_GRADIENT));
        return g ? knotsToJson(g->knots()) : Json(nullptr);
    }
    default:
        return nullptr;
    }
}

// Six significant digits without trailing zeros: 0.5 prints as "0.5", 1234567 as "1.23457e+06".
// The rounding affects only the text output, as describeJson writes the values themselves.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The value as the panel shows it.
std::string shownValue(const Scene& scene, const host::DescriptionEntry& entry) {
    const Json value = entryValue(scene, entry);
    const host::Int32 type = entry.id.levels[0].dataType;
    // Must come before the general null test, so that an empty link reads "(none)" while other
    // missing values leave the text after the label blank.
    if (type == host::datatype::LINK)
        return value.is_null() ? "(none)" : value.dump();
    if (value.is_null())
        return "";
    switch (type) {
    case host::datatype::BOOL:
        return value.get<bool>() ? "on" : "off";
    case host::datatype::LONG: {
        // entryValue can return a real for an integer entry; reading it as an integer would cut
        // off its fraction.
        if (!value.is_number_integer())
            return number(value.get<double>());
        const host::Int32 v = value.get<host::Int32>();
        // The cycle container is keyed by the stored value. A value with no name in it falls
        // through and prints as a number.
        if (const host::SettingsContainer* cycle = entry.attributes.getContainer(host::descattr::CYCLE)) {
            const std::string name = cycle->getString(v);
            if (!name.empty())
                return name;
        }
        return std::to_string(v);
    }
    case host::datatype::REAL: {
        const double v = value.get<double>();
        // A parameter of the table: both units, and where the value stands against the panel's limits
        // (documents keep any value; the panel would refuse or clamp it).
        if (const ParameterKey* key = parameterOf(entry.id.firstLevelId()); key && key->range) {
            switch (rangeStanding(*key, v)) {
            case RangeStanding::BeyondLimits:
                return bothUnits(*key, v) + "  (outside the panel's range " + limitsText(*key) + ")";
            case RangeStanding::BeyondSlider:
                return bothUnits(*key, v) + "  (beyond the slider's " + sliderText(*key) + ")";
            case RangeStanding::Inside:
                return bothUnits(*key, v);
            }
        }
        // Reals without a table range are converted by the entry's own unit: 0.25 shows as "25 %",
        // and a stored pi / 2 as "90°".
        const host::Int32 unit = entry.attributes.getInt32(host::descattr::UNIT, host::unit::REAL);
        if (unit == host::unit::PERCENT)
            return number(v * 100.0) + " %";
        if (unit == host::unit::DEGREE)
            return number(v * 180.0 / std::numbers::pi) + "°";
        return number(v);
    }
    case host::datatype::COLOR:
        return std::string("(") + number(value[0].get<double>()) + ", " + number(value[1].get<double>()) +
               ", " + number(value[2].get<double>()) + ")";
    case host::datatype::GRADIENT: {
        std::string text;
        for (const Json& knot : value) {
            if (!text.empty())
                text += ", ";
            // Positions are stored as fractions, so a red knot halfway along reads "50 %: (1, 0,
            // 0)".
            text += number(knot["position"].get<double>() * 100.0) + " %: (" +
                    number(knot["color"][0].get<double>()) + ", " + number(knot["color"][1].get<double>()) +
                    ", " + number(knot["color"][2].get<double>()) + ")";
        }
        return text.empty() ? "(no knots)" : text;
    }
    default:
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
}

// Lays the flat entry list out as a tree of indices and prints it depth first. It keeps references
// to the scene and the panel, so both must outlive it.
class TextPanel {
public:
    TextPanel(const Scene& scene, const Panel& panel, bool all) : scene_(scene), panel_(panel), all_(all) {
        const auto& entries = panel.description.entries();
        // Groups are collected in a pass of their own because an entry may come before its parent
        // in the list. If two groups share an id, the later index is kept.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].id.levels[0].dataType == host::datatype::GROUP)
                groups_[entries[i].id.firstLevelId()] = i;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const host::Int32 parent = entries[i].parent.firstLevelId();
            // An entry becomes a root when it has no parent, when its parent is not a known group,
            // or when it is the group its parent id leads to. This way an unknown parent does not
            // make an entry vanish.
            if (entries[i].parent.depth > 0 && groups_.count(parent) && groups_[parent] != i)
                children_[parent].push_back(i);
            else
                roots_.push_back(i);
        }
    }

    // Appends to out_ without clearing it, so call it once per object.
    std::string text() {
        for (std::size_t i : roots_)
            print(i, 0);
        return out_;
    }

private:
    void print(std::size_t index, int depth) {
        if (depth > 64)
            return;
        const host::DescriptionEntry& entry = panel_.description.entries()[index];
        const bool isHidden = hidden(entry);
        // Returning here drops the whole subtree: entries beneath a hidden group stay out even if
        // they are not hidden themselves.
        if (isHidden && !all_)
            return;
        const host::Int32 type = entry.id.levels[0].dataType;
        std::string name = label(entry);
        // A group without a label only lays out its entries (a row of buttons): no line of its own.
        const bool showsLine = !(type == host::datatype::GROUP && name.empty());
        if (showsLine) {
            if (name.empty())
                name = unlabelledName(entry);
            std::string line(static_cast<std::size_t>(depth) * 2, ' ');
            if (type == host::datatype::GROUP)
                line += name;
            else if (type == host::datatype::BUTTON)
                line += std::string("[") + name + "]";
            else
                line += name + ": " + shownValue(scene_, entry);
            // The flag is looked up by entry index, not by id. The reason is given only for
            // Material Switch under the engine that disables it.
            if (!panel_.enabled[index])
                line += entry.id.firstLevelId() == MATERIAL_SWITCH && scene_.engine == SWITCH_DISABLING_ENGINE
                            ? "  (disabled: render engine 1036219)"
                            : "  (disabled)";
            if (isHidden)
                line += "  (hidden)";
            out_ += line + "\n";
        }
        if (type == host::datatype::GROUP) {
            auto it = children_.find(entry.id.firstLevelId());
            // Children of a group without a line keep its depth, so a row of buttons lines up with
            // the group's siblings instead of being indented under nothing.
            if (it != children_.end())
                for (std::size_t child : it->second)
                    print(child, showsLine ? depth + 1 : depth);
        }
    }

    const Scene& scene_;
    const Panel& panel_;
    bool all_;
    // Maps a group's id to its index in the entry list; children_ maps the same id to the indices
    // of its entries, in panel order.
    std::map<host::Int32, std::size_t> groups_;
    std::map<host::Int32, std::vector<std::size_t>> children_;
    std::vector<std::size_t> roots_;
    std::string out_;
};

} // namespace

std::string describeText(Scene& scene, bool all) {
    const Panel panel = buildPanel(scene);
    return TextPanel(scene, panel, all).text();
}

Json describeJson(Scene& scene) {
    const Panel panel = buildPanel(scene);
    Json list = Json::array();
    const auto& entries = panel.description.entries();
    // The JSON library allocates in its destructors, which end the program when that fails: the memory
    // the list takes (a few hundred bytes an entry, and its text as much again) is asked for first.
    if (!memoryAvailable(entries.size() * DESCRIBED_ENTRY_BYTES))
        throw OutOfMemoryError("not enough memory to describe the attribute panel");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const host::DescriptionEntry& entry = entries[i];
        const host::Int32 type = entry.id.levels[0].dataType;
        Json item = Json::object();
        item["id"] = entry.id.firstLevelId();
        item["data_type"] = entry.id.levels[0].dataType;
        item["data_type_name"] = dataTypeName(entry.id.levels[0].dataType);
        item["parent"] = entry.parent.depth > 0 ? Json(entry.parent.firstLevelId()) : Json(nullptr);
        item["label"] = label(entry);
        item["hidden"] = hidden(entry);
        item["enabled"] = static_cast<bool>(panel.enabled[i]);
        item["value"] = entryValue(scene, entry);
        // What the editor's panel needs to show and edit the entry.
        const bool holdsValue = type != host::datatype::GROUP && type != host::datatype::BUTTON;
        item["key"] = holdsValue ? keyPath(entry.id.firstLevelId()) : Json(nullptr);
        item["button"] = buttonName(entry);
        item["unit"] = unitName(entry);
        item["min"] = numberAttribute(entry, host::descattr::MIN);
        item["max"] = numberAttribute(entry, host::descattr::MAX);
        item["slider_min"] = numberAttribute(entry, host::descattr::MIN_SLIDER);
        item["slider_max"] = numberAttribute(entry, host::descattr::MAX_SLIDER);
        item["step"] = numberAttribute(entry, host::descattr::STEP);
        item["choices"] = choicesJson(entry.id.firstLevelId());
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace nightdust::app
