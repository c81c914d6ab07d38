// `nightdust layer` and the editor's /api/layer: layers moved, copied, removed and inserted anywhere in
// the list, each keeping what it shows (layer 0's values and extra layers' first values differ), nested
// masks with them, and every refusal leaving the file as it was.

#include "app_test_support.h"
#include "editor_test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

using apptest::EditorProcess;
using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using nlohmann::json;

namespace {

// The arguments are taken by value because the plugin folder is appended to them. The program runs
// inside `folder`, so tests pass bare file names, and messages that quote a name come out the same
// in every run.
apptest::RunResult cli(std::vector<std::string> args, const TempFolder& folder) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return runProgram(args, folder.path());
}

// Three layers told apart by their density. Layer 0's hue shift lies outside its block of ids, layer 1
// holds a nightdust mask with a noise mask of its own, and layer 2 shows flares, so its flare settings are
// enabled where layer 0's are not.
void writeThreeLayers(const TempFolder& folder, const std::string& name) {
    // A new document has one layer, and each press of add-layer appends another, which makes the
    // three that the set command below addresses as 0 to 2.
    ASSERT_EQ(cli({"init", name}, folder).status, 0);
    ASSERT_EQ(cli({"press", name, "add-layer"}, folder).status, 0);
    ASSERT_EQ(cli({"press", name, "add-layer"}, folder).status, 0);
    const apptest::RunResult set = cli(
        {"set", name, "layers.0.density=0.5", "layers.1.density=1.5", "layers.2.density=2.5",
         "layers.0.hue_shift=1", "layers.0.mode=single_star",
         R"(layers.1.mask={"shader": "nightdust", "layers": [{"density": 3, "mask": {"shader": "noise", "seed": 7}}]})",
         "layers.2.show_flares=always", "layers.2.flare_rotation=0.3"},
        folder);
    ASSERT_EQ(set.status, 0) << set.err;
}

// The file is read anew at each call, so calls before and after a command see what that command
// wrote. A document without "layers" throws and fails the test.
std::vector<json> savedLayers(const std::filesystem::path& document) {
    return json::parse(readFile(document)).at("layers").get<std::vector<json>>();
}

// What `describe --json` shows of each layer, by key without its "layers.N." and without the ids that
// name the layer's place.
std::vector<json> describedLayers(const std::string& scene, const TempFolder& folder) {
    const apptest::RunResult run = cli({"describe", scene, "--json"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<json> layers;
    // Each entry is a copy, since its place is erased from it below before it is stored.
    for (json entry : json::parse(run.out)) {
        // An entry without a key yields null here and is skipped, as are the keys that do not
        // belong to a layer.
        const json key = entry.value("key", json());
        if (!key.is_string() || key.get<std::string>().rfind("layers.", 0) != 0)
            continue;
        // Seven is the length of "layers.". The key "layers.1.density" leaves "1.density", which
        // splits at its first dot into layer 1 and the key "density"; later dots stay in the key.
        const std::string rest = key.get<std::string>().substr(7);
        const std::size_t dot = rest.find('.');
        const std::size_t layer = std::stoul(rest.substr(0, dot));
        // The list grows to the highest layer seen, with empty objects in between, so the entries
        // need not come in layer order.
        if (layers.size() <= layer)
            layers.resize(layer + 1, json::object());
        // These three name the layer's position. Left in, they would make a moved layer differ
        // from itself.
        for (const char* place : {"id", "parent", "key"})
            entry.erase(place);
        layers[layer][rest.substr(dot + 1)] = std::move(entry);
    }
    return layers;
}

// The densities serve as a fingerprint of the order: 0.5, 1.5 and 2.5 stand for the layers 0, 1
// and 2 that writeThreeLayers() made.
std::vector<double> densities(const std::vector<json>& layers) {
    std::vector<double> result;
    for (const json& layer : layers)
        result.push_back(layer.at("density").get<double>());
    return result;
}

constexpr int NEW_LAYER = -1; // the layer add-layer appends

// One change of the three layers: which layer of the document each resulting layer is.
struct LayerCase {
    // The name becomes part of the test's name, so it may hold only letters and digits and must be
    // unique in the suite. `args` follow "layer doc.json", and `layers` is read by result: {1, 2,
    // 0} means that the old layer 1 now comes first.
    const char* name;
    std::vector<std::string> args;
    std::vector<int> layers;
};

// GoogleTest finds this by argument lookup and prints the command in a failure, where it would
// otherwise show the raw bytes of the struct.
void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << "layer";
    for (const std::string& arg : c.args)
        *os << ' ' << arg;
}

class LayerChangeTest : public ::testing::TestWithParam<LayerCase> {};

// The expectation is built from the document before the change: `layers` picks, for each resulting
// place, what was saved and what was shown. Both are then compared with the changed document,
// since a layer can be saved correctly and still be described differently in its new place.
TEST_P(LayerChangeTest, EachLayerKeepsWhatItHoldsAndShows) {
    const LayerCase& c = GetParam();
    TempFolder folder;
    writeThreeLayers(folder, "doc.json");
    // What add-layer appends to this document, for the inserted layer.
    std::filesystem::copy_file(folder / "doc.json", folder / "pressed.json");
    // The button is pressed on a copy, so doc.json still has three layers when the command under
    // test runs.
    ASSERT_EQ(cli({"press", "pressed.json", "add-layer"}, folder).status, 0);
    std::vector<json> saved = savedLayers(folder / "doc.json");
    std::vector<json> shown = describedLayers("doc.json", folder);
    // The new layer goes behind the three existing ones, at index 3, in both lists. That is where
    // NEW_LAYER points below.
    saved.push_back(savedLayers(folder / "pressed.json").back());
    shown.push_back(describedLayers("pressed.json", folder).back());

    std::vector<std::string> args{"layer", "doc.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const apptest::RunResult run = cli(args, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<json> expectedSaved;
    std::vector<json> expectedShown;
    for (const int from : c.layers) {
        const std::size_t i = from == NEW_LAYER ? saved.size() - 1 : static_cast<std::size_t>(from);
        expectedSaved.push_back(saved[i]);
        expectedShown.push_back(shown[i]);
    }
    const std::vector<json> savedAfter = savedLayers(folder / "doc.json");
    // This settles the number and the order of the layers first, so the loop below can index both
    // lists by the same `i`. Duplicating layer 1 should give 0.5, 1.5, 1.5, 2.5.
    ASSERT_EQ(densities(savedAfter), densities(expectedSaved));
    const std::vector<json> shownAfter = describedLayers("doc.json", folder);
    ASSERT_EQ(shownAfter.size(), expectedShown.size());
    // Key by key, so that a failure names what changed.
    for (std::size_t i = 0; i < savedAfter.size(); ++i) {
        // A key that is gone after the change reads as null, so it fails as a difference under its
        // own name instead of throwing.
        for (const auto& [key, value] : expectedSaved[i].items())
            EXPECT_EQ(savedAfter[i].value(key, json()), value) << "saved layers[" << i << "]." << key;
        for (const auto& [key, entry] : expectedShown[i].items())
            EXPECT_EQ(shownAfter[i].value(key, json()), entry) << "described layers." << i << "." << key;
    }
}

// The target of a move is the place in the resulting list: "move 0 2" puts layer 0 last, as {1, 2,
// 0}. A copy follows its original directly, and inserting at 3, the number of layers, appends.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LayerChangeTest,
    ::testing::Values(LayerCase{"MoveFirstToLast", {"move", "0", "2"}, {1, 2, 0}},
                      LayerCase{"MoveLastToFirst", {"move", "2", "0"}, {2, 0, 1}},
                      LayerCase{"MoveToItsOwnPlace", {"move", "1", "1"}, {0, 1, 2}},
                      LayerCase{"DuplicateAMaskedLayer", {"duplicate", "1"}, {0, 1, 1, 2}},
                      LayerCase{"DuplicateTheFirst", {"duplicate", "0"}, {0, 0, 1, 2}},
                      LayerCase{"RemoveTheMiddle", {"remove", "1"}, {0, 2}},
                      LayerCase{"RemoveTheLast", {"remove", "2"}, {0, 1}},
                      LayerCase{"RemoveTheFirst", {"remove", "0"}, {1, 2}},
                      LayerCase{"InsertAtTheFront", {"insert", "0"}, {NEW_LAYER, 0, 1, 2}},
                      LayerCase{"InsertAtTheEnd", {"insert", "3"}, {0, 1, 2, NEW_LAYER}}),
    [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

// A refused change: its exit status and stderr, the file unchanged byte for byte.
struct LayerRefusal {
    // Status 1 goes with a request that the document cannot meet, 2 with a command line that is
    // wrong in itself. `err` is the whole of stderr, its line end included.
    const char* name;
    bool oneLayer; // the document of a new instance, else the three layers
    std::vector<std::string> args;
    int status;
    const char* err;
};

void PrintTo(const LayerRefusal& c, std::ostream* os) {
    *os << "layer";
    for (const std::string& arg : c.args)
        *os << ' ' << arg;
    *os << " -> " << c.err;
}

class LayerRefusalTest : public ::testing::TestWithParam<LayerRefusal> {};

TEST_P(LayerRefusalTest, NamesWhatIsWrongAndLeavesTheFile) {
    const LayerRefusal& c = GetParam();
    TempFolder folder;
    if (c.oneLayer)
        ASSERT_EQ(cli({"init", "doc.json"}, folder).status, 0);
    else
        writeThreeLayers(folder, "doc.json");
    // This is read after the setup, so the comparison at the end covers just the refused command.
    const std::string before = readFile(folder / "doc.json");
    std::vector<std::string> args{"layer", "doc.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const apptest::RunResult run = cli(args, folder);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(readFile(folder / "doc.json"), before);
}

// Inserting allows one place more than the other actions. With three layers, 3 is refused as a
// source or a target but is a valid place to insert, so that case uses 4. The vast number does not
// fit in 64 bits and must be reported as too large, not wrapped into some valid layer.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LayerRefusalTest,
    ::testing::Values(
        LayerRefusal{"MoveFromBeyond",
                     false,
                     {"move", "3", "0"},
                     1,
                     "doc.json: layers[3]: no such layer: the document has layers 0 to 2\n"},
        LayerRefusal{"MoveToBeyond",
                     false,
                     {"move", "0", "3"},
                     1,
                     "doc.json: layers[3]: no such place for layer 0: the document has layers 0 to 2\n"},
        LayerRefusal{"DuplicateBeyond",
                     false,
                     {"duplicate", "3"},
                     1,
                     "doc.json: layers[3]: no such layer: the document has layers 0 to 2\n"},
        LayerRefusal{"RemoveBeyond",
                     false,
                     {"remove", "12"},
                     1,
                     "doc.json: layers[12]: no such layer: the document has layers 0 to 2\n"},
        LayerRefusal{"InsertBeyondTheEnd",
                     false,
                     {"insert", "4"},
                     1,
                     "doc.json: layers[4]: no place for a new layer: it goes at 0 to 3 (3 appends)\n"},
        LayerRefusal{"RemoveTheOnlyLayer",
                     true,
                     {"remove", "0"},
                     1,
                     "doc.json: layers[0]: cannot remove it: the document has only one layer\n"},
        LayerRefusal{"MoveWithoutTo",
                     false,
                     {"move", "1"},
                     2,
                     "layer move: expected move FROM TO, two layer numbers; got 1\n"
                     "Run with --help for more information.\n"},
        LayerRefusal{"NegativeNumber",
                     false,
                     {"remove", "-1"},
                     2,
                     "layer remove: N '-1' is not a layer number (a whole decimal number, 0 for the first "
                     "layer)\nRun with --help for more information.\n"},
        LayerRefusal{"VastNumber",
                     false,
                     {"insert", "99999999999999999999"},
                     2,
                     "layer insert: N 99999999999999999999 is too large for a layer number (a document "
                     "holds at most 10000 layers)\nRun with --help for more information.\n"},
        LayerRefusal{
            "UnknownAction",
            false,
            {"swap", "0", "1"},
            2,
            "action: swap not in {move,duplicate,remove,insert,save-preset}\nRun with --help for more "
            "information.\n"}),
    [](const ::testing::TestParamInfo<LayerRefusal>& info) { return std::string(info.param.name); });

json panelOf(const std::string& scene, const TempFolder& folder) {
    const apptest::RunResult run = cli({"describe", scene, "--json"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

// The editor's move is the command line's, one undo step; its refusal is the command line's message.
TEST(EditorLayerTest, MovesAsTheCommandDoesAndUndoPutsTheOrderBack) {
    TempFolder folder;
    writeThreeLayers(folder, "doc.json");
    // The command line does the same move on a copy, which gives the panel to expect from the
    // editor. The original panel is read before the editor starts, for the comparison after the
    // undo.
    std::filesystem::copy_file(folder / "doc.json", folder / "moved.json");
    ASSERT_EQ(cli({"layer", "moved.json", "move", "0", "2"}, folder).status, 0);
    const json original = panelOf("doc.json", folder);
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());

    httplib::Result result = editor.post("/api/layer", {{"action", "move"}, {"from", 0}, {"to", 2}});
    // The result is empty when no answer came, and reading its status would then be invalid, so
    // this check has to come first.
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(EditorProcess::json(result)["version"], 2);
    EXPECT_EQ(editor.panel(), panelOf("moved.json", folder));

    result = editor.post("/api/layer", {{"action", "move"}, {"from", 3}, {"to", 0}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    // The same refusal is provoked on the command line, which leaves doc.json alone. Its stderr
    // ends in a newline that the JSON message lacks, hence the one added here.
    const apptest::RunResult refused = cli({"layer", "doc.json", "move", "3", "0"}, folder);
    EXPECT_EQ(EditorProcess::json(result)["error"].get<std::string>() + "\n", refused.err);
    // A move needs "from" and "to"; "index" does not stand in for them. The panel must still show
    // the first move after both refusals.
    result = editor.post("/api/layer", {{"action", "move"}, {"index", 1}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(editor.panel(), panelOf("moved.json", folder));

    ASSERT_EQ(editor.post("/api/undo", json::object())->status, 200);
    EXPECT_EQ(editor.panel(), original);
    // A single undo has used up the history, so the move was one step and the refused requests
    // added none.
    EXPECT_FALSE(editor.state()["can_undo"]);
}

} // namespace
