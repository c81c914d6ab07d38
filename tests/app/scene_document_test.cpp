// The document loader and writer, in process: errors name the file and the key path, missing keys keep
// a new instance's values, extra layers come from the panel's add-layer path, saving keeps everything.

#include "app_test_support.h"

#include <test_names.h>

#include <app/document/scene_document.h>
#include <app/export/row_writers.h>
#include <app/system/app_errors.h>
#include <app/system/host_session.h>

#include <host/masks/builtin_shaders.h>
#include <host/nodes/gradient.h>
#include <nightdust_ids.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string_view>

using namespace nightdust;
using namespace nightdust::app;
using ::testing::HasSubstr;

namespace {

// Holds the one HostSession that the tests of this program run in. googletest calls SetUp before
// the first test and TearDown after the last, so the scenes below can be built without a fixture
// of their own.
class HostEnvironment : public ::testing::Environment {
public:
    // The session starts here and not in a constructor, because the environment object is already
    // made during static initialisation, before main runs.
    void SetUp() override { session = std::make_unique<HostSession>(apptest::pluginFolder()); }
    // Ends the session while the program is still running. googletest destroys the environment
    // object itself only at exit, which would leave the session's end to static destruction.
    void TearDown() override { session.reset(); }
    std::unique_ptr<HostSession> session;
};

// The variable exists to make the call happen before main, in time for RUN_ALL_TESTS. googletest
// takes ownership of the environment, so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Parses the text in memory, so "scene.json" is only the label that error messages start with and
// no such file is read. The folder is what relative paths in the document, such as a mask's
// "file", are resolved against.
Scene load(const std::string& text, const std::filesystem::path& folder = ".") {
    return loadSceneJson(Json::parse(text), "scene.json", folder);
}

// Turns the outcome of a load into a string the tests can compare. Only InputError is caught: an
// exception of another type escapes and fails the test, so a bad document has to be reported as
// bad input.
std::string loadError(const std::string& text, const std::filesystem::path& folder = ".") {
    try {
        load(text, folder);
    } catch (const InputError& e) {
        return e.what();
    }
    // A document that loads gives this text and not an empty string, so a missing refusal shows up
    // plainly in the failure output.
    return "(no error)";
}

// One row of the table below. The pointers refer to string literals, which live as long as the
// program, so googletest may copy the rows freely.
struct BadDocument {
    const char* document;
    const char* message;
};

// googletest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would appear as the raw bytes of two pointers.
void PrintTo(const BadDocument& c, std::ostream* os) {
    *os << c.document << " fails with \"" << c.message << '"';
}

// Empty, since a row needs no setup beyond the session that the global environment already holds.
class BadDocumentTest : public ::testing::TestWithParam<BadDocument> {};

// Compares the whole message, not a part of it, so any change of wording in the loader has to be
// made in the table too. One side is a std::string, so the characters are compared and not the
// pointers.
TEST_P(BadDocumentTest, NamesFileAndKeyPath) {
    EXPECT_EQ(loadError(GetParam().document), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadDocumentTest,
    ::testing::Values(
        BadDocument{R"([1, 2])", "scene.json: top level: expected an object, found a list"},
        BadDocument{R"({"grade_gama": 1})",
                    "scene.json: grade_gama: unknown key; did you mean 'grade_gamma'?"},
        BadDocument{R"({"layers": [{}, {"densty": 2}]})",
                    "scene.json: layers[1].densty: unknown layer key; did you mean 'density'?"},
        BadDocument{R"({"layers": [{}, {"density": "2"}]})",
                    "scene.json: layers[1].density: expected a number, found a text"},
        BadDocument{R"({"layers": {"density": 2}})", "scene.json: layers: expected a list of layers"},
        BadDocument{R"({"layers": [3]})", "scene.json: layers[0]: expected an object, found a number"},
        BadDocument{R"({"layers": [{"mode": "galaxy"}]})",
                    "scene.json: layers[0].mode: unknown choice 'galaxy' (expected star_field, single_star, "
                    "nebula, dust, stars)"},
        BadDocument{R"({"layers": [{"mode": "stars"}, {"mode": "stars", "slope": 0}]})",
                    "scene.json: layers[1].slope: must be greater than 0"},
        BadDocument{R"({"layers": [{"mode": "stars", "bright_magnitude": 2, "faint_magnitude": 1}]})",
                    "scene.json: layers[0].faint_magnitude: is brighter than bright_magnitude (a smaller "
                    "magnitude is brighter)"},
        BadDocument{R"({"layers": [{"mode": "stars", "white_point": 0}]})",
                    "scene.json: layers[0].white_point: must be greater than 0"},
        BadDocument{R"({"layers": [{"use": 1}]})",
                    "scene.json: layers[0].use: expected true or false, found a number"},
        BadDocument{R"({"layers": [{"sunspots_seed": 2.5}]})",
                    "scene.json: layers[0].sunspots_seed: expected a whole number"},
        BadDocument{
            R"({"layers": [{"sunspots_seed": 2147483648}]})",
            "scene.json: layers[0].sunspots_seed: expected an integer from -2147483648 to 2147483647"},
        BadDocument{R"({"layers": [{"color": [1, 0]}]})",
                    "scene.json: layers[0].color: expected a colour [r, g, b]"},
        BadDocument{R"({"layers": [{"color": [1, 0, null]}]})",
                    "scene.json: layers[0].color[2]: expected a number, found null"},
        BadDocument{R"({"background_gradient": [{"position": 0}]})",
                    "scene.json: background_gradient[0]: a gradient knot needs a \"color\""},
        BadDocument{
            R"({"background_gradient": [{"position": 0, "color": [0, 0, 0], "bais": 0.5}]})",
            "scene.json: background_gradient[0].bais: unknown key (a knot has position, color, brightness, "
            "bias, interpolation)"},
        BadDocument{R"({"render_settings": {"engine": "fast"}})",
                    "scene.json: render_settings.engine: expected a whole number, found a text"},
        BadDocument{R"({"render_settings": {"resolution": 2}})",
                    "scene.json: render_settings.resolution: unknown key (render_settings has engine and "
                    "film_aspect)"},
        BadDocument{R"({"layers": [{"mask": {"color": [1, 1, 1]}}]})",
                    "scene.json: layers[0].mask: a mask needs \"shader\": color, image, noise, gradient or "
                    "nightdust"},
        BadDocument{
            R"({"layers": [{"mask": {"shader": "checker"}}]})",
            "scene.json: layers[0].mask.shader: unknown shader 'checker' (expected color, image, noise, "
            "gradient or nightdust)"},
        BadDocument{R"({"layers": [{"mask": {"shader": "noise", "colour": 1}}]})",
                    "scene.json: layers[0].mask.colour: unknown key of a noise mask"},
        BadDocument{R"({"layers": [{"mask": {"shader": "gradient", "axis": "w"}}]})",
                    "scene.json: layers[0].mask.axis: expected \"u\", \"v\" or \"band\""},
        BadDocument{R"({"layers": [{"mask": {"shader": "image"}}]})",
                    "scene.json: layers[0].mask: an image mask needs \"file\": the path of an image file "
                    "(PNG, JPEG, OpenEXR or Radiance HDR)"},
        BadDocument{R"({"layers": [{"mask": {"shader": "nightdust", "layers": [{}, {"glow": true}]}}]})",
                    "scene.json: layers[0].mask.layers[1].glow: expected a number, found true or false"},
        BadDocument{R"({"layers": [{"mask": {"shader": "nightdust", "render_settings": {}}}]})",
                    "scene.json: layers[0].mask.render_settings: unknown key of a nightdust mask"},
        BadDocument{R"({"layers": [{"mode": "nebula\u0000"}]})",
                    "scene.json: layers[0].mode: \"nebula\\x00\": no value holds a control character"},
        BadDocument{R"({"layers": [{"mask": {"shader": "noise\u0009"}}]})",
                    "scene.json: layers[0].mask.shader: \"noise\\t\": no value holds a control character"},
        BadDocument{R"({"layers": [{"mask": {"shader": "noise", "type": "fbm\u001b"}}]})",
                    "scene.json: layers[0].mask.type: \"fbm\\x1b\": no value holds a control character"},
        BadDocument{R"({"layers": [{"mask": {"shader": "image", "file": "sky\u007f.png"}}]})",
                    "scene.json: layers[0].mask.file: \"sky\\x7f.png\": no value holds a control character"}),
    [](const ::testing::TestParamInfo<BadDocument>& info) {
        // The message after the file name: the key path and what is wrong there.
        return testsupport::testName(info.index, std::string_view(info.param.message).substr(12));
    });

// The temporary folder is left empty, so the mask's shape is valid and only the look-up of the
// file can fail.
TEST(SceneDocumentTest, MissingImageNamesTheKeyAndTheFile) {
    apptest::TempFolder folder;
    const std::string error =
        loadError(R"({"layers": [{"mask": {"shader": "image", "file": "clouds.png"}}]})", folder.path());
    // Only the key path and the file name are checked, which leaves the wording of the reason
    // open.
    EXPECT_THAT(error, HasSubstr("scene.json: layers[0].mask.file: "));
    EXPECT_THAT(error, HasSubstr("clouds.png"));
}

// A file that exists but can't be decoded must be reported under the same key path as a missing
// one.
TEST(SceneDocumentTest, CorruptImageIsRefused) {
    apptest::TempFolder folder;
    // The first eight bytes are the genuine PNG signature, so a check of the signature alone would
    // accept this file. The refusal has to come from reading what follows.
    apptest::writeFile(folder / "clouds.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really a png");
    const std::string error =
        loadError(R"({"layers": [{"mask": {"shader": "image", "file": "clouds.png"}}]})", folder.path());
    EXPECT_THAT(error, HasSubstr("scene.json: layers[0].mask.file: "));
}

// Builds the document from the inside out, starting with a colour mask and wrapping it in one
// nightdust mask per pass.
TEST(SceneDocumentTest, MasksNestedTooDeepAreRefused) {
    std::string text = R"({"layers": [{"mask": {"shader": "color"}}]})";
    // substr(1) drops the opening brace of the previous document, so its "layers" key continues
    // the new mask object and its last brace closes that mask. The added "}]}" then closes the
    // layer, the list and the document. The loop ends with MAX_MASK_DEPTH + 1 nightdust masks
    // around the colour mask, which stays past the limit if the constant changes.
    for (int i = 0; i < MAX_MASK_DEPTH + 1; ++i)
        text =
            R"({"layers": [{"mask": )" + std::string(R"({"shader": "nightdust", )") + text.substr(1) + "}]}";
    EXPECT_THAT(loadError(text), HasSubstr("masks are nested deeper than"));
}

// The first layer sets only its density and the second only its mode, so each other value read
// here must come from the defaults.
TEST(SceneDocumentTest, MissingKeysKeepTheNewInstanceValues) {
    Scene scene = load(R"({"grade_gamma": 2.2, "layers": [{"density": 2.5}, {"mode": "single_star"}]})");
    const host::SettingsContainer& data = scene.shader().data();
    EXPECT_EQ(data.getReal(GRADE_GAMMA), 2.2);
    EXPECT_EQ(data.getReal(LAYER_DENSITY), 2.5);
    EXPECT_EQ(data.getReal(LAYER_SEED), 25.87); // layer 0 default
    // Layer 0 is stored under the plain parameter ids and isn't counted as extra, so two layers in
    // the document give a count of 1.
    EXPECT_EQ(data.getInt32(EXTRA_LAYER_COUNT), 1);
    // Extra layer 1 got its first values from the description builder, then the file's mode.
    EXPECT_TRUE(data.getBool(extraLayerInitializedId(1)));
    // Differs from layer 0's 25.87, which shows that an extra layer gets a seed of its own and not
    // a copy of the first layer's.
    EXPECT_EQ(data.getReal(extraLayerParameterId(LAYER_SEED, 1)), 45.32);
    EXPECT_EQ(data.getInt32(extraLayerParameterId(LAYER_MODE, 1)), MODE_SINGLE_STAR);
    EXPECT_TRUE(data.getBool(extraLayerParameterId(LAYER_USE, 1)));
}

// Both spellings end up as the same stored integer: "always" is looked up by name, while the 2 for
// flare_type is taken directly as FLARE_SINGLE.
TEST(SceneDocumentTest, ChoicesTakeNamesOrNumbers) {
    Scene scene = load(R"({"aspect_mode": 1, "layers": [{"show_flares": "always", "flare_type": 2}]})");
    const host::SettingsContainer& data = scene.shader().data();
    EXPECT_EQ(data.getInt32(ASPECT_MODE), 1);
    EXPECT_EQ(data.getInt32(LAYER_SHOW_FLARES), FLARES_ALWAYS);
    EXPECT_EQ(data.getInt32(LAYER_FLARE_TYPE), FLARE_SINGLE);
}

// Covers the mask kinds that need no file on disk, including a nightdust mask with layers of its
// own. The image mask has a separate test below.
TEST(SceneDocumentTest, SavedDocumentLoadsToTheSameParameters) {
    apptest::TempFolder folder;
    const char* text = R"({
      "render_settings": {"engine": 7, "film_aspect": 1.5},
      "grade_contrast": 0.1,
      "background_gradient": [{"position": 0, "color": [0, 0, 0.1]}, {"position": 1, "color": [0.1, 0, 0.2], "bias": 0.3}],
      "layers": [
        {"mask": {"shader": "noise", "seed": 3, "scale": 2.5, "octaves": 4}},
        {"mask": {"shader": "nightdust", "layers": [{"density": 0.3}, {"mode": "single_star"}],
                  "grade_gamma": 0.5}},
        {"mask": {"shader": "gradient", "axis": "u", "gradient": [{"position": 0.2, "color": [1, 1, 1]}]}},
        {"mask": {"shader": "color", "color": [0.5, 0.25, 1]}, "hue_shift": 1.0471975511965976}
      ]})";
    Scene scene = load(text, folder.path());
    const Json saved = sceneToJson(scene);
    Scene again = loadSceneJson(saved, "saved.json", folder.path());
    // Compares two saved forms, since the input text leaves out keys that saving writes. A value
    // lost in both passes would go unnoticed here, which is why the checks below look at single
    // values of the first save.
    EXPECT_EQ(sceneToJson(again), saved);
    EXPECT_EQ(saved["render_settings"]["film_aspect"], 1.5);
    EXPECT_EQ(saved["layers"].size(), 4u);
    EXPECT_EQ(saved["layers"][1]["mask"]["layers"][1]["mode"], "single_star");
    EXPECT_EQ(saved["layers"][2]["mask"]["axis"], "u");
    EXPECT_EQ(saved["layers"][3]["mask"]["color"], Json::parse("[0.5, 0.25, 1.0]"));
    // Every layer key is written.
    EXPECT_EQ(saved["layers"][0].size(), 44u);
}

// The mask is found through the document's folder, but what is saved must be the relative text
// from the document, not the path joined with the temporary folder.
TEST(SceneDocumentTest, ImageMaskKeepsItsPathAsWritten) {
    apptest::TempFolder folder;
    std::filesystem::create_directories(folder / "masks");
    // The test opens the file itself and keeps ownership of the handle; fopen makes no folders, so
    // masks/ has to exist by now.
    std::FILE* out = std::fopen((folder / "masks/grey.png").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const host::Color grey{0.5, 0.5, 0.5};
    const std::unique_ptr<nightdust::app::RowWriter> writer =
        nightdust::app::makeRowWriter(out, "grey.png", nightdust::app::FileFormat{}, 1, 1, 1);
    writer->write(&grey, 1);
    // Has to come before fclose: the writer works on this handle and is itself destroyed only at
    // the end of the test, when the file is already closed.
    writer->finish();
    std::fclose(out);
    Scene scene =
        load(R"({"layers": [{"mask": {"shader": "image", "file": "masks/grey.png"}}]})", folder.path());
    EXPECT_EQ(sceneToJson(scene)["layers"][0]["mask"]["file"], "masks/grey.png");
}

// The edits build up on one scene. Layer numbers in a key start at 0, so layers.1 is the first
// extra layer and is read back through extraLayerParameterId, while layers.0 is read through the
// plain ids.
TEST(SceneDocumentTest, AssignmentsEditLayersAndRefuseMissingOnes) {
    Scene scene = load(R"({"layers": [{}, {}]})");
    applyAssignment(scene, "scene.json", "layers.1.density=2.5");
    // The bare word isn't valid JSON and is taken as text, so a choice needs no quotes on the
    // command line.
    applyAssignment(scene, "scene.json", "layers.0.mode=single_star");
    applyAssignment(scene, "scene.json", "layers.1.color=[1,0.5,0]");
    applyAssignment(scene, "scene.json", "render_settings.film_aspect=2");
    const host::SettingsContainer& data = scene.shader().data();
    EXPECT_EQ(data.getReal(extraLayerParameterId(LAYER_DENSITY, 1)), 2.5);
    EXPECT_EQ(data.getInt32(LAYER_MODE), MODE_SINGLE_STAR);
    EXPECT_EQ(data.getColor(extraLayerParameterId(LAYER_COLOR, 1)), (host::Color{1, 0.5, 0}));
    // The film aspect is a field of the Scene and not a shader parameter, so it isn't looked up in
    // the settings container.
    EXPECT_EQ(scene.filmAspect, 2.0);

    // Works on the scene as edited above, by reference. It catches any std::exception, so these
    // checks cover the message and not the exception's type.
    auto error = [&](const std::string& assignment) -> std::string {
        try {
            applyAssignment(scene, "scene.json", assignment);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    };
    // The key is typed with dots but reported in the bracket form that the loader uses for its key
    // paths. With two layers present, 2 is the first index out of range.
    EXPECT_EQ(error("layers.2.density=1"),
              "scene.json: layers[2]: no such layer: the document has layers 0 to 1");
    // Since "lots" falls back to text, the error is the same type mismatch that a quoted string in
    // a document would give.
    EXPECT_EQ(error("layers.1.density=lots"),
              "scene.json: layers[1].density: expected a number, found a text");
    EXPECT_EQ(error("grade_gama=1"), "scene.json: grade_gama: unknown key; did you mean 'grade_gamma'?");
    EXPECT_THAT(error("grade_gamma"), HasSubstr("expected KEY=VALUE"));
}

// An assigned value comes as text from the command line or the editor: no control character reaches
// the document through it (a NUL would cut "2\0garbage" to 2), and no nesting beyond any document's; the
// layout of JSON over lines is its own.
TEST(SceneDocumentTest, AssignedTextIsRefusedForControlCharactersAndDeepNesting) {
    // In the nesting case the column and byte count from the start of the value, not of the
    // assignment, and point at the first bracket over the limit. The last case holds a newline, a
    // tab and a carriage return, which are control characters as well but are allowed as white
    // space between JSON tokens.
    const struct {
        // A std::string, so that a real NUL can be part of the value. The first case passes its
        // length, 26: 17 characters up to the equals sign, the 2, the NUL and the 7 of "garbage".
        // Without the length the string would end at the 2 and be a valid assignment.
        std::string assignment;
        std::string error; // empty: taken
    } cases[] = {
        {std::string("layers.0.density=2\0garbage", 26),
         "scene.json: layers[0].density: \"2\\x00garbage\": no value holds a control character"},
        {"layers.0.mode=single_star\x01",
         "scene.json: layers[0].mode: \"single_star\\x01\": no value holds a control character"},
        {R"(layers.0.mode="nebula\u0000")",
         "scene.json: layers[0].mode: \"nebula\\x00\": no value holds a control character"},
        {R"(layers.0.mask={"shader": "image", "file": "sky\u0000.png"})",
         "scene.json: layers[0].mask.file: \"sky\\x00.png\": no value holds a control character"},
        {"layers.0.color=" + std::string(MAX_JSON_DEPTH + 1, '['),
         "scene.json: layers[0].color: nested deeper than " + std::to_string(MAX_JSON_DEPTH) +
             " levels at line 1, column " + std::to_string(MAX_JSON_DEPTH + 1) + " (byte " +
             std::to_string(MAX_JSON_DEPTH + 1) + ")"},
        {"layers.0.color=[1,\n 0.5,\t0]\r\n", ""},
    };
    for (const auto& c : cases) {
        // A new scene for each case, so an assignment that is taken can't affect the next one.
        Scene scene = load(R"({"layers": [{"density": 1.5}]})");
        const Json before = sceneToJson(scene);
        std::string error;
        try {
            applyAssignment(scene, "scene.json", c.assignment);
        } catch (const InputError& e) {
            error = e.what();
        }
        // When nothing is thrown the string stays empty, which is how the table marks an
        // assignment that must be taken.
        EXPECT_EQ(error, c.error) << c.assignment;
        // A refused assignment must leave the scene exactly as it was, with no part of the value
        // applied. The accepted one is left out because it is meant to change the colour.
        if (!c.error.empty()) {
            EXPECT_EQ(sceneToJson(scene), before) << c.assignment;
        }
    }
}

// Layer 0 is the mask's sole user here, so both replacing the mask and setting it to null must
// release the old node.
TEST(SceneDocumentTest, ReplacedMaskIsFreedUnlessAnotherLayerUsesIt) {
    Scene scene = load(R"({"layers": [{"mask": {"shader": "color"}}, {}]})");
    host::Node* first = scene.shader().data().getLink(LAYER_MASK, &scene.document());
    ASSERT_NE(first, nullptr);
    // Taken before the assignment, because the pointer can't be used once the node is freed. The
    // uid can still be looked up afterwards.
    const host::UInt64 uid = first->uid();
    applyAssignment(scene, "scene.json", R"(layers.0.mask={"shader": "noise"})");
    // Resolving the old uid to null shows that the node itself is gone, not just that the layer
    // now points elsewhere.
    EXPECT_EQ(host::resolveLink(host::Link{uid}, nullptr), nullptr);
    host::Node* noise = scene.shader().data().getLink(LAYER_MASK, &scene.document());
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->typeId(), host::shadertype::NOISE);
    applyAssignment(scene, "scene.json", "layers.0.mask=null");
    EXPECT_EQ(scene.shader().data().getLink(LAYER_MASK, &scene.document()), nullptr);
    // A null link alone would only show that the layer let go of the noise node; the shader must
    // not keep it as a child either.
    EXPECT_TRUE(scene.shader().children().empty());
}

} // namespace
