// Layer presets and example skies: every built-in preset inserts and renders, what the listing shows,
// a user's preset saved and inserted again, refusals that leave the document as it was, and init
// --example writing a gallery sky that renders as its file in examples/ does. Every test works in its
// own XDG_CONFIG_HOME, never the user's.

#include "app_test_support.h"
#include "editor_test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

using apptest::EditorProcess;
using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using nlohmann::json;

namespace {

// The source tree's presets/ and examples/ folders are the reference that the program's own
// listings and output are checked against.
const std::filesystem::path SOURCE_DIR(NIGHTDUST_SOURCE_DIR);

// The program's (and the editor's) preset folder for one test: XDG_CONFIG_HOME set while it lives.
class ConfigHome {
public:
    // The old value is copied into a string before setenv(), which may invalidate the pointer that
    // getenv() returned. Programs started afterwards inherit the new value, so a test creates its
    // ConfigHome before its first cli() call.
    ConfigHome() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    }
    // A variable that was unset is unset again, not left empty, which is why the old value is
    // optional. The temporary folder is a member and so goes only after this body has run.
    ~ConfigHome() {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    // This only names the folder. A test that puts a preset there itself has to create it first.
    std::filesystem::path presets() const { return folder_ / "nightdust" / "presets"; }

private:
    TempFolder folder_;
    std::optional<std::string> old_;
};

apptest::RunResult cli(std::vector<std::string> args, const TempFolder& folder) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return runProgram(args, folder.path());
}

// An index beyond the layers throws, so a layer that was not inserted fails the test here.
json savedLayer(const std::filesystem::path& document, std::size_t index) {
    return json::parse(readFile(document)).at("layers").at(index);
}

// Every key `part` holds, `whole` holds with the same value; objects may hold more (a saved layer writes
// every key, a saved knot its brightness, bias and interpolation), lists are compared item by item.
::testing::AssertionResult holdsAll(const json& whole, const json& part, const std::string& path = "") {
    // The comparison goes down through `part`, adding to `path` on the way. A wrong seed inside a
    // mask is thus reported at ".mask.seed" instead of as two whole layers that differ.
    if (part.is_object()) {
        if (!whole.is_object())
            return ::testing::AssertionFailure() << path << ": expected an object, got " << whole.dump();
        for (const auto& [key, value] : part.items()) {
            if (!whole.contains(key))
                return ::testing::AssertionFailure() << path << "." << key << ": missing";
            // The inner failure is passed up as it is, since its message already names the full
            // path.
            if (auto inner = holdsAll(whole[key], value, path + "." + key); !inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (part.is_array()) {
        // Lists must have the same length, unlike objects: a gradient with an additional knot
        // would be another gradient.
        if (!whole.is_array() || whole.size() != part.size())
            return ::testing::AssertionFailure() << path << ": " << whole.dump() << " is not " << part.dump();
        for (std::size_t i = 0; i < part.size(); ++i)
            if (auto inner = holdsAll(whole[i], part[i], path + "[" + std::to_string(i) + "]"); !inner)
                return inner;
        return ::testing::AssertionSuccess();
    }
    // Numbers compare by value across integer and floating point, so a 2 in a preset file equals a
    // 2.0 in the saved layer.
    if (whole != part)
        return ::testing::AssertionFailure() << path << ": " << whole.dump() << " is not " << part.dump();
    return ::testing::AssertionSuccess();
}

// The listing's lines as name and the rest.
std::vector<std::pair<std::string, std::string>> listed(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The name ends at the first two spaces in a row, so the columns may be padded to any
        // width and single spaces in the description stay. A line without such a gap gives npos
        // twice, is reported as a failure and adds no row.
        const std::size_t gap = line.find("  ");
        const std::size_t text = line.find_first_not_of(' ', gap);
        EXPECT_NE(text, std::string::npos) << line;
        if (text != std::string::npos)
            rows.emplace_back(line.substr(0, gap), line.substr(text));
    }
    return rows;
}

double sumOf(const apptest::ByteImage& image) {
    double sum = 0;
    for (const unsigned char value : image.rgb)
        sum += value;
    return sum;
}

// A small image with one sample keeps the many renders quick. Rendering the same scene again
// overwrites its PNG, but the pixels are returned in memory, so a test can hold the images from
// before and after a change.
apptest::ByteImage smallRender(const std::string& scene, const TempFolder& folder) {
    const apptest::RunResult run = cli({"render", scene, "-o", scene + ".png", "--width", "64", "--height",
                                        "32", "--samples", "1", "--quiet"},
                                       folder);
    EXPECT_EQ(run.status, 0) << run.err;
    return apptest::readPng8(folder / (scene + ".png"));
}

TEST(LayerPresets, EveryBuiltInPresetInsertsWithItsValuesAndRenders) {
    // The new configuration folder holds no presets of a user, so each listed name should have its
    // file in the source tree's presets/.
    const ConfigHome config;
    TempFolder folder;
    const apptest::RunResult list = cli({"layer", "--presets"}, folder);
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    std::vector<std::string> names;
    for (const auto& [name, description] : listed(list.out)) {
        names.push_back(name);
        const json file = json::parse(readFile(SOURCE_DIR / "presets" / (name + ".json")));
        EXPECT_EQ(description, file.at("description")) << name;
    }
    // Without these names a listing that came out empty would let the loop below pass without
    // checking a single preset.
    for (const char* wanted :
         {"faint-star-dust", "bright-stars", "star-cluster", "milky-way", "emission-nebula", "dust-lane"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted << " is not listed";

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const json preset = json::parse(readFile(SOURCE_DIR / "presets" / (name + ".json"))).at("layer");
        // A preset that does not state its mode counts as no dust.
        const bool dust = preset.value("mode", "") == "dust";
        // Alone on black, or for dust in front of an even glow it must darken.
        const std::string scene = name + ".json";
        ASSERT_EQ(cli({"init", scene, "--sphere"}, folder).status, 0);
        const std::string under = dust ? R"(layers.0.mode="nebula")" : "layers.0.use=false";
        ASSERT_EQ(cli({"set", scene, under}, folder).status, 0);
        const apptest::ByteImage before = smallRender(scene, folder);
        // Place 1 is right after the only layer, so the layer prepared above stays at 0 and the
        // preset is found at index 1.
        const apptest::RunResult insert = cli({"layer", scene, "insert", "1", "--preset", name}, folder);
        ASSERT_EQ(insert.status, 0) << insert.err;
        EXPECT_EQ(insert.err, "");
        // The preset file may leave keys out while the saved layer writes them all, so this asks
        // for containment and not equality.
        EXPECT_TRUE(holdsAll(savedLayer(folder / scene, 1), preset));
        const apptest::ByteImage after = smallRender(scene, folder);
        if (dust) {
            // A lane: some of the glow hidden, nothing brightened.
            std::size_t hidden = 0;
            for (std::size_t i = 0; i < after.rgb.size(); ++i) {
                EXPECT_LE(after.rgb[i], before.rgb[i]);
                // This counts the values that fell below half: from 100, 49 counts and 50 does
                // not. The product is computed as int, so doubling a byte cannot overflow.
                hidden += after.rgb[i] * 2 < before.rgb[i] ? 1 : 0;
            }
            EXPECT_GT(hidden, 0U);
        } else {
            EXPECT_GT(sumOf(after), 0) << "all black";
        }
    }
}

// Each refusal: the exit status, what the message must say, and the document as it was.
struct Refusal {
    const char* name;
    std::vector<std::string> args; // after "layer doc.json"
    // The message needs to occur somewhere in stderr; the rest of the output is not compared.
    int status;
    const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class LayerPresetRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(LayerPresetRefusal, SaysWhatIsWrongAndLeavesTheDocument) {
    const Refusal& r = GetParam();
    const ConfigHome config;
    std::filesystem::create_directories(config.presets());
    // The file is there in every case, but only the one that inserts "typo" names it. Its misspelt
    // key has to be found when the preset is used, and reported with the preset's file name.
    apptest::writeFile(config.presets() / "typo.json",
                       R"({"description": "a typo", "layer": {"densty": 2}})");
    TempFolder folder;
    ASSERT_EQ(cli({"init", "doc.json"}, folder).status, 0);
    const std::string original = readFile(folder / "doc.json");
    std::vector<std::string> args{"layer", "doc.json"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const apptest::RunResult run = cli(args, folder);
    EXPECT_EQ(run.status, r.status);
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder / "doc.json"), original);
    // Refusing to save under a built-in's name must also leave no file of that name in the user's
    // folder.
    EXPECT_FALSE(std::filesystem::exists(config.presets() / "milky-way.json"));
}

// Each command is wrong in one respect only. Moving layer 0 to 0 would be valid for this document
// of one layer, so what is refused there is the option, and with status 2 because the command line
// itself is at fault.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LayerPresetRefusal,
    ::testing::Values(
        Refusal{"UnknownName",
                {"insert", "1", "--preset", "milky-wya"},
                1,
                "unknown layer preset 'milky-wya'; did you mean 'milky-way'?"},
        Refusal{"WrongKeyInAUsersPreset",
                {"insert", "1", "--preset", "typo"},
                1,
                "typo.json: layers[0].densty: unknown layer key; did you mean 'density'?"},
        Refusal{"PresetOutsideAnInsert",
                {"move", "0", "0", "--preset", "sun"},
                2,
                "--preset: only with insert N"},
        Refusal{
            "PlaceOutOfRange", {"insert", "5", "--preset", "sun"}, 1, "layers[5]: no place for a new layer"},
        Refusal{"SavedUnderABuiltInsName",
                {"save-preset", "0", "milky-way"},
                1,
                "'milky-way': a built-in preset has it"},
        Refusal{"SavedUnderABadName", {"save-preset", "0", "My_Glow"}, 1, "preset name 'My_Glow': lowercase"},
        Refusal{"SavedFromNoSuchLayer", {"save-preset", "3", "glow"}, 1, "layers[3]: no such layer"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(LayerPresets, AUsersPresetIsSavedListedAndInsertedWithEveryValue) {
    const ConfigHome config;
    TempFolder folder;
    ASSERT_EQ(cli({"init", "from.json"}, folder).status, 0);
    ASSERT_EQ(cli({"press", "from.json", "add-layer"}, folder).status, 0);
    // These values, a nested mask among them, set layer 1 apart from a new layer, so the
    // comparison after the insertion cannot pass by defaults alone.
    const apptest::RunResult set = cli({"set", "from.json", "layers.1.density=2.5", "layers.1.glow=40%",
                                        R"(layers.1.mask={"shader": "noise", "seed": 9, "warp": 0.5})"},
                                       folder);
    ASSERT_EQ(set.status, 0) << set.err;

    const apptest::RunResult save = cli(
        {"layer", "from.json", "save-preset", "1", "my-glow", "--description", "soft glowing stars"}, folder);
    ASSERT_EQ(save.status, 0) << save.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(config.presets() / "my-glow.json"));
    // Not replaced without --force.
    EXPECT_EQ(cli({"layer", "from.json", "save-preset", "0", "my-glow"}, folder).status, 1);
    // The description is still the first one, so the refused second save did not touch the file.
    EXPECT_EQ(json::parse(readFile(config.presets() / "my-glow.json")).at("description"),
              "soft glowing stars");

    const apptest::RunResult list = cli({"layer", "--presets"}, folder);
    ASSERT_EQ(list.status, 0) << list.err;
    const auto rows = listed(list.out);
    ASSERT_FALSE(rows.empty());
    // The user's presets come after the built-in ones, and "(yours)" before the description marks
    // them.
    EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>("my-glow", "(yours) soft glowing stars")));

    // Inserted elsewhere, in another place, it is the layer it was: every key, its seed included.
    ASSERT_EQ(cli({"init", "to.json", "--sphere"}, folder).status, 0);
    const apptest::RunResult insert = cli({"layer", "to.json", "insert", "0", "--preset", "my-glow"}, folder);
    ASSERT_EQ(insert.status, 0) << insert.err;
    // This is full equality, unlike holdsAll(): a saved preset has to carry every key, so nothing
    // may be added or lost on the way through the preset file.
    EXPECT_EQ(savedLayer(folder / "to.json", 0), savedLayer(folder / "from.json", 1));

    // With --force the same name now takes layer 0, and the file must hold that layer in place of
    // the earlier one.
    ASSERT_EQ(cli({"layer", "from.json", "save-preset", "0", "my-glow", "--force"}, folder).status, 0);
    EXPECT_EQ(json::parse(readFile(config.presets() / "my-glow.json")).at("layer"),
              savedLayer(folder / "from.json", 0));
}

TEST(ExampleSkies, InitWritesEachExampleThatRendersAsItsFile) {
    const ConfigHome config;
    TempFolder folder;
    const apptest::RunResult list = cli({"init", "--examples"}, folder);
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> names;
    for (const auto& [name, what] : listed(list.out))
        names.push_back(name);
    std::vector<std::string> files;
    // A directory is iterated in no defined order, so the files are sorted. The program's names
    // are compared as they come, which requires the listing itself to be in alphabetical order.
    for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR / "examples"))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path().stem().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(names, files);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string scene = name + ".json";
        const apptest::RunResult init = cli({"init", scene, "--example", name}, folder);
        ASSERT_EQ(init.status, 0) << init.err;
        // The source file gets another name because init has already written `scene` in this
        // folder. The pixels are compared, not the text, so the two documents may be written
        // differently.
        std::filesystem::copy_file(SOURCE_DIR / "examples" / scene, folder / ("original_" + scene));
        EXPECT_EQ(smallRender(scene, folder).rgb, smallRender("original_" + scene, folder).rgb);
    }

    // The loop above wrote this file, so the test relies on "sun" being one of the examples. Its
    // content is kept to show that the second init, with another example, did not overwrite it.
    const std::string written = readFile(folder / "sun.json");
    const apptest::RunResult again = cli({"init", "sun.json", "--example", "deep_space"}, folder);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    const apptest::RunResult typo = cli({"init", "new.json", "--example", "deep_spac"}, folder);
    EXPECT_EQ(typo.status, 1);
    EXPECT_NE(typo.err.find("did you mean 'deep_space'?"), std::string::npos) << typo.err;
    // A mistyped example must be refused before the document is created.
    EXPECT_FALSE(std::filesystem::exists(folder / "new.json"));
    EXPECT_EQ(readFile(folder / "sun.json"), written);
}

TEST(LayerPresets, TheEditorListsAndInsertsThemAsOneUndoStep) {
    const ConfigHome config;
    TempFolder folder;
    ASSERT_EQ(cli({"init", "doc.json"}, folder).status, 0);
    ASSERT_EQ(cli({"init", "cli.json"}, folder).status, 0);
    // The command line makes the same insertion in a second new document, which becomes the
    // expected result for the editor's save.
    ASSERT_EQ(cli({"layer", "cli.json", "insert", "0", "--preset", "emission-nebula"}, folder).status, 0);
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    const json original = editor.panel();

    httplib::Result result = editor.get("/api/presets/layers");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json presets = EditorProcess::json(result);
    const apptest::RunResult list = cli({"layer", "--presets"}, folder);
    const auto rows = listed(list.out);
    // The sizes are asserted first because the loop indexes both lists by the same `i`. No user's
    // preset was saved in this test, so "user" is false for each entry.
    ASSERT_EQ(presets.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(presets[i]["name"], rows[i].first);
        EXPECT_EQ(presets[i]["description"], rows[i].second);
        EXPECT_EQ(presets[i]["user"], false);
    }
    // The engine presets are where they were.
    result = editor.get("/api/presets");
    ASSERT_TRUE(result);
    EXPECT_EQ(EditorProcess::json(result)[0]["name"], "unity");

    result = editor.post("/api/layer", {{"action", "insert"}, {"index", 0}, {"preset", "emission-nebula"}});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // The editor's change has to be saved before the files can be compared. They must then agree
    // byte for byte, not merely in their values.
    ASSERT_EQ(editor.post("/api/save", json::object())->status, 200);
    EXPECT_EQ(readFile(folder / "doc.json"), readFile(folder / "cli.json"));

    result = editor.post("/api/layer", {{"action", "insert"}, {"index", 0}, {"preset", "milky-wya"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    const apptest::RunResult refused =
        cli({"layer", "doc.json", "insert", "0", "--preset", "milky-wya"}, folder);
    EXPECT_EQ(EditorProcess::json(result)["error"].get<std::string>() + "\n", refused.err);
    // A preset goes only with an insertion, in the editor as on the command line, even though the
    // removal itself names an existing layer.
    result = editor.post("/api/layer", {{"action", "remove"}, {"index", 0}, {"preset", "sun"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);

    ASSERT_EQ(editor.post("/api/undo", json::object())->status, 200);
    EXPECT_EQ(editor.panel(), original);
    // One undo leads back to the panel from the start and leaves nothing more to undo: the
    // insertion was one step, and neither the save nor the refused requests added another.
    EXPECT_FALSE(editor.state()["can_undo"]);
}

} // namespace
