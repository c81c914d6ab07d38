// The mask schema the editor builds its mask picker from: every key a document may give a mask, with
// the value a new mask has, and nothing the document loader would refuse.

#include <app/document/mask_schema.h>
#include <app/document/scene_document.h>
#include <app/system/app_errors.h>

#include <host/plugins/plugin_registry.h>
#include <nightdust/parameters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace nightdust;
using namespace nightdust::app;

namespace {

// Written out by hand from the host shaders' documented defaults, not from the program's table.
const std::map<std::string, std::map<std::string, Json>>& expectedDefaults() {
    static const std::map<std::string, std::map<std::string, Json>> kinds{
        {"color", {{"color", Json::parse("[1.0, 1.0, 1.0]")}}},
        {"image", {{"file", ""}}},
        {"noise",
         {{"seed", 0},
          {"scale", 4.0},
          {"octaves", 6},
          {"type", "fbm"},
          {"contrast", 1.0},
          {"levels", Json::parse("[0.0, 1.0]")},
          {"gradient", nullptr},
          {"stretch", Json::parse("[1.0, 1.0]")},
          {"rotate", 0.0},
          {"lacunarity", 2.1},
          {"gain", std::pow(2.1, -0.5)},
          {"warp", 0.0},
          {"warp_scale", 1.0}}},
        {"gradient",
         {{"axis", "v"},
          {"gradient", Json::parse(R"([{"position": 0.0, "color": [0.0, 0.0, 0.0], "brightness": 1.0,
                                        "bias": 0.5, "interpolation": 3},
                                       {"position": 1.0, "color": [1.0, 1.0, 1.0], "brightness": 1.0,
                                        "bias": 0.5, "interpolation": 3}])")},
          {"center", Json::parse("[0.5, 0.5]")},
          {"width", 0.5},
          {"rotate", 0.0}}},
        {"nightdust", {}},
    };
    return kinds;
}

// Reals compared to the last bit but one: the gain's default is a computed power.
bool sameValue(const Json& a, const Json& b) {
    if (a.is_number_float() && b.is_number())
        return std::fabs(a.get<double>() - b.get<double>()) <= 1e-15;
    if (a.is_array() && b.is_array() && a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

Json firstMaskSaved(const Json& mask) {
    const Scene scene =
        loadSceneJson(Json{{"layers", Json::array({Json{{"mask", mask}}})}}, "scene.json", ".");
    return sceneToJson(scene)["layers"][0]["mask"];
}

class MaskSchema : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(host::findPlugin(SHADER_PLUGIN_ID), nullptr); }
    const Json schema = maskSchemaJson();
};

TEST_F(MaskSchema, EveryKindHasExactlyTheLoadersKeysWithANewMasksValues) {
    std::map<std::string, std::map<std::string, Json>> found;
    for (const Json& kind : schema) {
        auto& keys = found[kind["shader"].get<std::string>()];
        EXPECT_EQ(kind["nested"], kind["shader"] == "nightdust") << kind["shader"];
        for (const Json& key : kind["keys"])
            keys[key["key"].get<std::string>()] = key["default"];
    }
    ASSERT_EQ(found.size(), expectedDefaults().size());
    for (const auto& [kind, keys] : expectedDefaults()) {
        ASSERT_TRUE(found.contains(kind)) << kind;
        EXPECT_EQ(found[kind].size(), keys.size()) << kind;
        for (const auto& [key, value] : keys) {
            ASSERT_TRUE(found[kind].contains(key)) << kind << "." << key << " is missing";
            EXPECT_TRUE(sameValue(found[kind][key], value))
                << kind << "." << key << ": " << found[kind][key] << ", expected " << value;
        }
    }
}

// A mask given every default the schema names loads and saves as one given none: the loader takes each
// key and its default as the schema says it. (None of an image's file, none of a noise's ramp: those
// defaults are "not set", which a document says by leaving the key out.)
TEST_F(MaskSchema, TheDefaultsLoadAsANewMasksValues) {
    for (const Json& kind : schema) {
        if (kind["nested"] || kind["shader"] == "image")
            continue;
        Json mask{{"shader", kind["shader"]}};
        for (const Json& key : kind["keys"])
            if (!key["default"].is_null())
                mask[key["key"].get<std::string>()] = key["default"];
        EXPECT_EQ(firstMaskSaved(mask), firstMaskSaved(Json{{"shader", kind["shader"]}})) << mask.dump();
    }
}

TEST_F(MaskSchema, TypesChoicesUnitsAndRulesAreTheLoaders) {
    const auto keyOf = [this](const std::string& kind, const std::string& name) {
        for (const Json& k : schema)
            if (k["shader"] == kind)
                for (const Json& key : k["keys"])
                    if (key["key"] == name)
                        return key;
        return Json();
    };
    struct Case {
        const char* kind;
        const char* key;
        const char* type;
        Json choices;
        Json unit;
        Json rule;
        Json min;
    };
    const Case cases[] = {
        {"color", "color", "color", nullptr, nullptr, nullptr, nullptr},
        {"image", "file", "file", nullptr, nullptr, nullptr, nullptr},
        {"noise", "octaves", "integer", nullptr, nullptr, nullptr, nullptr},
        {"noise", "type", "choice", Json::parse(R"(["fbm", "turbulence", "ridged"])"), nullptr, nullptr,
         nullptr},
        {"noise", "levels", "pair", nullptr, nullptr, "ascending", nullptr},
        {"noise", "stretch", "pair", nullptr, nullptr, "positive", 0.0},
        {"noise", "rotate", "real", nullptr, "degrees", nullptr, nullptr},
        {"noise", "gain", "real", nullptr, nullptr, "not_negative", 0.0},
        {"noise", "warp_scale", "real", nullptr, nullptr, "positive", 0.0},
        {"noise", "gradient", "gradient", nullptr, nullptr, nullptr, nullptr},
        {"gradient", "axis", "choice", Json::parse(R"(["u", "v", "band"])"), nullptr, nullptr, nullptr},
        {"gradient", "rotate", "real", nullptr, "degrees", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const Json key = keyOf(c.kind, c.key);
        ASSERT_TRUE(key.is_object()) << c.kind << "." << c.key;
        EXPECT_EQ(key["type"], c.type) << c.kind << "." << c.key;
        EXPECT_EQ(key["choices"], c.choices) << c.kind << "." << c.key;
        EXPECT_EQ(key["unit"], c.unit) << c.kind << "." << c.key;
        EXPECT_EQ(key["rule"], c.rule) << c.kind << "." << c.key;
        EXPECT_EQ(key["min"], c.min) << c.kind << "." << c.key;
        EXPECT_TRUE(key["label"].is_string() && !key["label"].get<std::string>().empty()) << c.key;
    }
    // Each choice the schema offers loads, and a name it does not offer is refused.
    for (const char* axis : {"u", "v", "band"})
        EXPECT_EQ(firstMaskSaved(Json{{"shader", "gradient"}, {"axis", axis}})["axis"], axis);
    EXPECT_THROW(firstMaskSaved(Json{{"shader", "gradient"}, {"axis", "w"}}), InputError);
}

// A slider is given to reals only, runs upwards over values the loader takes, and holds a new mask's
// value, so that the control opens on the mask as it is.
TEST_F(MaskSchema, SlidersSpanValuesTheLoaderTakesAroundTheDefault) {
    bool warpHasOne = false;
    for (const Json& kind : schema)
        for (const Json& key : kind["keys"]) {
            const std::string where = kind["shader"].get<std::string>() + "." + key["key"].get<std::string>();
            ASSERT_EQ(key["slider_min"].is_null(), key["slider_max"].is_null()) << where;
            if (key["slider_min"].is_null())
                continue;
            warpHasOne = warpHasOne || where == "noise.warp";
            EXPECT_EQ(key["type"], "real") << where;
            const double low = key["slider_min"].get<double>();
            const double high = key["slider_max"].get<double>();
            EXPECT_LT(low, high) << where;
            if (key["rule"] == "positive") {
                EXPECT_GT(low, 0.0) << where;
            }
            if (key["rule"] == "not_negative") {
                EXPECT_GE(low, 0.0) << where;
            }
            const double fallback = key["default"].get<double>();
            EXPECT_TRUE(low <= fallback && fallback <= high) << where << ": " << fallback;
            Json mask{{"shader", kind["shader"]}};
            mask[key["key"].get<std::string>()] = low;
            EXPECT_NO_THROW(firstMaskSaved(mask)) << where;
        }
    EXPECT_TRUE(warpHasOne);
}

} // namespace
