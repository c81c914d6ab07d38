// The noise and gradient masks' further keys in documents: read with their rules, refused with the key
// path, and saved only where they differ from a new mask's values, so that documents which do not use
// them save exactly as before.

#include <test_names.h>

#include <app/document/scene_document.h>
#include <app/system/app_errors.h>

#include <host/masks/builtin_shaders.h>
#include <host/plugins/plugin_registry.h>
#include <nightdust/parameters.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace nightdust;
using namespace nightdust::app;

namespace {

// The program's host session is the test program's global environment (scene_document_test.cpp).
class MaskValues : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so a shader plug-in that is not
    // registered shows up as that and not as a wrong saved value.
    void SetUp() override { ASSERT_NE(host::findPlugin(SHADER_PLUGIN_ID), nullptr); }

    // Malformed text throws from Json::parse before the loader sees it. The name "scene.json" is
    // what the loader's error messages begin with.
    static Scene load(const std::string& text) { return loadSceneJson(Json::parse(text), "scene.json", "."); }

    // The first layer's mask as it saves.
    static std::string savedMask(const std::string& mask) {
        // The mask text is spliced in as the only layer, so it has to be a complete JSON object.
        const Scene scene = load(R"({"layers": [{"mask": )" + mask + "}]}");
        return sceneToJson(scene)["layers"][0]["mask"].dump();
    }
};

// The comparison is of text, not of parsed values, so key order and number form count too: a scale
// of 4 instead of 4.0 would fail. The last case also fixes what a ramp position gets when it gives
// only position and color: brightness 1.0, bias 0.5 and interpolation 2, while the ramp of a new
// mask has 3.
TEST_F(MaskValues, MasksWithoutTheNewKeysSaveAsBefore) {
    // Written by the program before the keys existed.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"shader": "noise"})", R"({"shader":"noise","seed":0,"scale":4.0,"octaves":6})"},
        {R"({"shader": "noise", "octaves": 3, "seed": -4, "scale": 0.5})",
         R"({"shader":"noise","seed":-4,"scale":0.5,"octaves":3})"},
        {R"({"shader": "gradient"})",
         R"({"shader":"gradient","axis":"v","gradient":[{"position":0.0,"color":[0.0,0.0,0.0],"brightness":1.0,)"
         R"("bias":0.5,"interpolation":3},{"position":1.0,"color":[1.0,1.0,1.0],"brightness":1.0,"bias":0.5,)"
         R"("interpolation":3}]})"},
        {R"({"shader": "gradient", "axis": "u", "gradient": [{"position": 0.2, "color": [1, 0, 0]}]})",
         R"({"shader":"gradient","axis":"u","gradient":[{"position":0.2,"color":[1.0,0.0,0.0],"brightness":1.0,)"
         R"("bias":0.5,"interpolation":2}]})"},
    };
    for (const auto& [mask, saved] : cases)
        EXPECT_EQ(savedMask(mask), saved) << mask;
}

// The gain is 2.1 to the power -0.5 written out, the value a new noise mask has. The whole numbers
// show that 1 counts as the default 1.0.
TEST_F(MaskValues, NewKeysAtTheirDefaultsAreNotWritten) {
    EXPECT_EQ(
        savedMask(R"({"shader": "noise", "type": "fbm", "contrast": 1, "levels": [0, 1], "stretch": [1, 1],
                            "rotate": 0, "lacunarity": 2.1, "gain": 0.6900655593423543, "warp": 0,
                            "warp_scale": 1})"),
        R"({"shader":"noise","seed":0,"scale":4.0,"octaves":6})");
    // A gradient mask saves its axis and ramp even at their defaults, so this looks for an absent
    // key in the text instead of comparing all of it.
    EXPECT_EQ(savedMask(R"({"shader": "gradient", "center": [0.5, 0.5], "width": 0.5, "rotate": 0})")
                  .find("center"),
              std::string::npos);
}

TEST_F(MaskValues, NewKeysSaveAndLoadBack) {
    // The third mask holds edge values that must load: a type given by number, levels with low
    // equal to high, and a gain of exactly 0.
    const std::string text = R"({"layers": [
        {"mask": {"shader": "noise", "seed": 9, "type": "ridged", "contrast": 2.5, "levels": [0.2, 0.7],
                  "gradient": [{"position": 0.1, "color": [0, 0, 0.2]}, {"position": 0.9, "color": [1, 0.8, 0.6]}],
                  "stretch": [3, 0.5], "rotate": -0.35, "lacunarity": 1.8, "gain": 0.4, "warp": 1.5,
                  "warp_scale": 0.7}},
        {"mask": {"shader": "gradient", "axis": "band", "center": [0.4, 0.55], "width": 0.3, "rotate": 0.2}},
        {"mask": {"shader": "noise", "type": 1, "levels": [0.5, 0.5], "gain": 0}}]})";
    const Json saved = sceneToJson(load(text));
    const Json& noise = saved["layers"][0]["mask"];
    EXPECT_EQ(noise["type"], "ridged");
    EXPECT_EQ(noise["contrast"], 2.5);
    EXPECT_EQ(noise["levels"], Json::parse("[0.2, 0.7]"));
    EXPECT_EQ(noise["gradient"].size(), 2u);
    EXPECT_EQ(noise["stretch"], Json::parse("[3.0, 0.5]"));
    EXPECT_EQ(noise["rotate"], -0.35);
    EXPECT_EQ(noise["lacunarity"], 1.8);
    EXPECT_EQ(noise["gain"], 0.4);
    EXPECT_EQ(noise["warp"], 1.5);
    EXPECT_EQ(noise["warp_scale"], 0.7);
    const Json& band = saved["layers"][1]["mask"];
    EXPECT_EQ(band["axis"], "band");
    EXPECT_EQ(band["center"], Json::parse("[0.4, 0.55]"));
    EXPECT_EQ(band["width"], 0.3);
    EXPECT_EQ(band["rotate"], 0.2);
    // Types count from 0 in the order fbm, turbulence, ridged, so 1 is saved under the name
    // turbulence.
    const Json& turbulent = saved["layers"][2]["mask"];
    EXPECT_EQ(turbulent["type"], "turbulence");
    EXPECT_EQ(turbulent["levels"], Json::parse("[0.5, 0.5]"));
    // Zero is a value of its own and differs from the default gain of about 0.69, so it has to be
    // written.
    EXPECT_EQ(turbulent["gain"], 0.0);
    // Asked with contains, because indexing a const object requires the key to be there.
    EXPECT_FALSE(turbulent.contains("contrast"));
    // Saved once more, the document stays the same.
    EXPECT_EQ(sceneToJson(loadSceneJson(saved, "saved.json", ".")), saved);
    // Keys come after the ones older documents have, in the table's order.
    EXPECT_EQ(noise.begin().key(), "shader");
    // Entries 0 to 3 are shader, seed, scale and octaves. Scale and octaves are saved although the
    // document left them out, which puts type at 4.
    EXPECT_EQ(std::next(noise.begin(), 4).key(), "type");
}

// The message starts at the key's name; the test puts the file name and the path to the mask
// before it.
struct BadMask {
    const char* mask;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadMask.
// Without it a failing case would be printed as the raw bytes of two pointers.
void PrintTo(const BadMask& c, std::ostream* os) {
    *os << c.mask << " fails with \"" << c.message << '"';
}

class BadMaskValue : public ::testing::TestWithParam<BadMask> {};

// The empty layer in front puts the bad mask at index 1, so a path that named the first layer
// regardless would fail. This fixture has no SetUp, hence the plug-in check in the body.
TEST_P(BadMaskValue, IsRefusedWithTheKeyPath) {
    ASSERT_NE(host::findPlugin(SHADER_PLUGIN_ID), nullptr);
    // Stays in place when the document loads without complaint, so the comparison below then fails
    // with a readable text.
    std::string error = "(no error)";
    try {
        loadSceneJson(Json::parse(std::string(R"({"layers": [{}, {"mask": )") + GetParam().mask + "}]}"),
                      "scene.json", ".");
    } catch (const InputError& e) {
        // Only InputError is taken as a refusal; another exception type leaves the test body and
        // GoogleTest reports it as a failure.
        error = e.what();
    }
    // The whole message is compared. For a stretch of [2, 0] it is "scene.json:
    // layers[1].mask.stretch[1]: expected a number above 0", with the element's index after the
    // key.
    EXPECT_EQ(error, std::string("scene.json: layers[1].mask.") + GetParam().message);
}

// The values sit just past each limit: warp may be 0 and fails at -1, while warp_scale fails at 0
// itself; type 3 is one past the last, and true does not pass for a number. In the last case band
// is an axis value used as a key.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadMaskValue,
    ::testing::Values(
        BadMask{R"({"shader": "noise", "levels": [0.8, 0.2]})",
                "levels: expected [low, high] with low at most high"},
        BadMask{R"({"shader": "noise", "levels": [0.2]})", "levels: expected [low, high], two numbers"},
        BadMask{R"({"shader": "noise", "levels": [0, "1"]})", "levels[1]: expected a number, found a text"},
        BadMask{R"({"shader": "gradient", "axis": "band", "width": -0.1})",
                "width: expected a number of at least 0"},
        BadMask{R"({"shader": "noise", "type": "perlin"})",
                "type: unknown type 'perlin' (expected fbm, turbulence or ridged)"},
        BadMask{R"({"shader": "noise", "type": 3})",
                "type: no type has the number 3 (expected fbm, turbulence or ridged, or 0 to 2)"},
        BadMask{R"({"shader": "noise", "type": true})",
                "type: expected fbm, turbulence or ridged or its number"},
        BadMask{R"({"shader": "noise", "stretch": [2, 0]})", "stretch[1]: expected a number above 0"},
        BadMask{R"({"shader": "noise", "warp": -1})", "warp: expected a number of at least 0"},
        BadMask{R"({"shader": "noise", "warp_scale": 0})", "warp_scale: expected a number above 0"},
        BadMask{R"({"shader": "noise", "stretch": 2})", "stretch: expected a list of two numbers"},
        BadMask{R"({"shader": "gradient", "center": [0.5, 0.5, 0]})",
                "center: expected a list of two numbers"},
        BadMask{R"({"shader": "noise", "lacunarity": 0})", "lacunarity: expected a number above 0"},
        BadMask{R"({"shader": "noise", "gain": -0.5})", "gain: expected a number of at least 0"},
        BadMask{R"({"shader": "noise", "contrast": "high"})", "contrast: expected a number, found a text"},
        BadMask{R"({"shader": "gradient", "axis": "w"})", R"(axis: expected "u", "v" or "band")"},
        BadMask{R"({"shader": "gradient", "width": 1, "band": true})",
                "band: unknown key of a gradient mask"}),
    [](const ::testing::TestParamInfo<BadMask>& info) {
        // GoogleTest needs names that are unique in the suite and free of spaces and punctuation,
        // so the raw message cannot serve as one.
        return testsupport::testName(info.index, info.param.message);
    });

} // namespace
