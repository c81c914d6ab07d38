// The program as a user meets it: values in the panel's units and ranges, choice integers, typos, the
// positions of JSON errors, decimal sizes, output names, a document whose mask image went missing, what
// stderr holds, the version, and an installed prefix.

#include "app_test_support.h"

#include <program_launcher.h>
#include <test_names.h>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The list is taken by value, so a caller's vector can be reused for several runs without
// collecting the option twice.
std::vector<std::string> withPlugins(std::vector<std::string> args) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return args;
}

// Runs in the test's folder, so the tests can name their documents and images without a path, and
// the messages show those same short names.
apptest::RunResult run(const std::vector<std::string>& args, const TempFolder& folder) {
    return runProgram(withPlugins(args), folder.path());
}

// The saved value at "layers.0.density" or "grade_gamma".
nlohmann::json savedValue(const std::filesystem::path& document, const std::string& path) {
    // Walks down one part at a time: "layers.0.density" goes to the key "layers", then to element
    // 0 of that array, then to the key "density". An empty path gives the whole document.
    nlohmann::json json = nlohmann::json::parse(readFile(document));
    std::string rest = path;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        // Without a further dot, `dot` is npos and substr takes all that is left, so the last part
        // needs no special case.
        const std::string part = rest.substr(0, dot);
        rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
        // Whether a part is an index or a key depends on the value reached, not on how the part
        // looks. at() throws on a missing key or index, so a wrong path fails the test instead of
        // comparing null. The assignment takes its argument by value, so the child is copied
        // before its parent is replaced.
        json = json.is_array() ? json.at(std::stoul(part)) : json.at(part);
    }
    return json;
}

// One `set`: what is stored where, or the document unchanged; and stderr exactly.
struct Assignment {
    // The test's name suffix: unique, and only letters, digits or underscores.
    const char* name;
    // The argument just as the program gets it, "path=value", with no shell between to change
    // quotes or line breaks.
    const char* assignment;
    const char* storedAt; // null: refused, the document unchanged
    // Compared with dump(), so the kind of number counts: a real is "7.0" and a whole number "7".
    // Left empty for a refusal, where it is not read.
    const char* stored;   // the saved value as JSON text
    // A stored value may still come with a warning here; empty means the program must stay silent.
    const char* err;      // stderr, exactly
};

// gtest finds this by argument lookup and uses it to show a failing case; without it the struct
// would be printed as raw bytes.
void PrintTo(const Assignment& c, std::ostream* os) {
    *os << "set " << c.assignment << " -> " << (c.storedAt ? c.stored : "refused") << ", stderr \"" << c.err
        << '"';
}

// Sets folder/doc.json and checks what was stored, or that a refusal left the file as it was.
void expectAssignment(const Assignment& c, const TempFolder& folder) {
    // Read before the command runs, since a refusal is judged by the file's bytes and not just by
    // its values.
    const std::string before = readFile(folder / "doc.json");
    const auto r = run({"set", "doc.json", c.assignment}, folder);
    // Checked for both outcomes: a success must not warn without reason, and a refusal must say
    // exactly this.
    EXPECT_EQ(r.err, c.err);
    if (c.storedAt) {
        EXPECT_EQ(r.status, 0);
        // dump() writes a double with the digits needed to read it back unchanged, so 90deg must
        // give exactly 1.5707963267948966 and not merely something near it.
        EXPECT_EQ(savedValue(folder / "doc.json", c.storedAt).dump(), c.stored);
    } else {
        EXPECT_EQ(r.status, 1);
        // Byte equality also rules out a refused command that rewrites the same values in another
        // layout.
        EXPECT_EQ(readFile(folder / "doc.json"), before);
    }
}

// The parameter carries the whole expectation, so a new rule for `set` needs only a row in the
// table.
class AssignmentTest : public ::testing::TestWithParam<Assignment> {};

TEST_P(AssignmentTest, StoresOrRefusesWithTheExactMessage) {
    TempFolder folder;
    // A new document from `init` supplies layers.0 for the paths in the table; without it they
    // would have nothing to reach.
    ASSERT_EQ(run({"init", "doc.json"}, folder).status, 0);
    expectAssignment(GetParam(), folder);
}

// A bare number is in stored units, so 350 means 35000 % and 350% means 3.5. The slider's range
// only warns: density 7 is kept although the slider ends at 5. The panel's limits refuse: glow 50
// is above 10. A suggestion reads the number in the shown unit, 180 as 180° = 3.14159, and byte
// colours divided by 255, 200 as 0.784314. The unfinished list [1,0.5 has six characters, so its
// error is at column 7, just past the end.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, AssignmentTest,
    ::testing::Values(
        Assignment{"Percent", "layers.0.density=350%", "layers.0.density", "3.5", ""},
        Assignment{"Degrees", "layers.0.hue_shift=90deg", "layers.0.hue_shift", "1.5707963267948966", ""},
        Assignment{"DegreeSign", "layers.0.hue_shift=90°", "layers.0.hue_shift", "1.5707963267948966", ""},
        Assignment{"NegativeDegrees", "layers.0.rotate=-45deg", "layers.0.rotate", "-0.7853981633974483", ""},
        Assignment{"StoredUnits", "layers.0.density=2.5", "layers.0.density", "2.5", ""},
        Assignment{
            "BeyondSliderWarns", "layers.0.density=350", "layers.0.density", "350.0",
            "warning: doc.json: layers[0].density: 350 is 35000 %, beyond the slider's 0 % to 500 % (0 "
            "to 5); did you mean 350 % (3.5)?\n"},
        Assignment{"BeyondSliderInPercent", "layers.0.density=700%", "layers.0.density", "7.0",
                   "warning: doc.json: layers[0].density: 700 % (7), beyond the slider's 0 % to 500 % (0 to "
                   "5)\n"},
        Assignment{"BeyondLimitsInDegrees", "layers.0.hue_shift=180", nullptr, "",
                   "doc.json: layers[0].hue_shift: 180 is 10313.2°, outside the panel's range 0° to 360° (0 "
                   "to 6.28319); did you mean 180° (3.14159)?\n"},
        Assignment{"BeyondLimitsInPercent", "layers.0.glow=50", nullptr, "",
                   "doc.json: layers[0].glow: 50 is 5000 %, outside the panel's range 0 % to 1000 % (0 to "
                   "10); did you mean 50 % (0.5)?\n"},
        Assignment{"BelowMinimum", "layers.0.density=-1", nullptr, "",
                   "doc.json: layers[0].density: -1 is -100 %, outside the panel's range at least 0 % (0)\n"},
        Assignment{"PlainBeyondLimits", "grade_gamma=20", nullptr, "",
                   "doc.json: grade_gamma: 20, outside the panel's range 0.01 to 10\n"},
        Assignment{"WrongUnit", "layers.0.hue_shift=50%", nullptr, "",
                   "doc.json: layers[0].hue_shift: given in percent, but hue_shift is in degrees (deg)\n"},
        Assignment{"UnitOnAPlainNumber", "grade_gamma=50%", nullptr, "",
                   "doc.json: grade_gamma: given in percent, but grade_gamma takes a plain number\n"},
        Assignment{"UnitWithoutNumber", "layers.0.density=%", nullptr, "",
                   "doc.json: layers[0].density: expected a number before the unit, found '%'\n"},
        Assignment{"ByteColourWarns", "layers.0.color=[255,200,100]", "layers.0.color", "[255.0,200.0,100.0]",
                   "warning: doc.json: layers[0].color: a colour component above 1 is brighter than white; "
                   "for 0 to 255 values, did you mean [1, 0.784314, 0.392157]?\n"},
        Assignment{"ChoiceInteger", "layers.0.mode=1", "layers.0.mode", "\"single_star\"", ""},
        Assignment{"NebulaMode", "layers.0.mode=nebula", "layers.0.mode", "\"nebula\"", ""},
        Assignment{"MaskColourMode", "layers.0.color_mode=mask", "layers.0.color_mode", "\"mask\"", ""},
        Assignment{
            "ChoiceIntegerOutsideCycle", "layers.0.show_flares=3", nullptr, "",
            "doc.json: layers[0].show_flares: 3 is not a choice (expected 0 size_dependent, 1 always, 2 "
            "never)\n"},
        Assignment{"ChoiceTypo", "layers.0.mode=singel_star", nullptr, "",
                   "doc.json: layers[0].mode: unknown choice 'singel_star' (expected star_field, "
                   "single_star, nebula, dust, stars); "
                   "did you mean 'single_star'?\n"},
        Assignment{"LayerKeyTypo", "layers.0.densty=2", nullptr, "",
                   "doc.json: layers[0].densty: unknown layer key; did you mean 'density'?\n"},
        Assignment{"GlobalKeyTypo", "grade_gama=1", nullptr, "",
                   "doc.json: grade_gama: unknown key; did you mean 'grade_gamma'?\n"},
        Assignment{
            "LayerKeyAtTheTop", "density=2", nullptr, "",
            "doc.json: density: unknown key; density is a layer key: use layers.N.density (layers.0.density "
            "is the first layer)\n"},
        Assignment{"LayerKeyTypoAtTheTop", "densty=2", nullptr, "",
                   "doc.json: densty: unknown key; did you mean the layer key layers.N.density?\n"},
        Assignment{
            "GlobalKeyInALayer", "layers.0.grade_gamma=2", nullptr, "",
            "doc.json: layers[0].grade_gamma: unknown layer key; grade_gamma is a global key, outside the "
            "layers\n"},
        Assignment{"NoSuggestionForNonsense", "layers.0.xyzzy=2", nullptr, "",
                   "doc.json: layers[0].xyzzy: unknown layer key\n"},
        Assignment{"MalformedList", "layers.0.color=[1,0.5", nullptr, "",
                   "doc.json: layers[0].color: malformed JSON value at column 7: [1,0.5\n"},
        Assignment{"NumberTooLargeInAList", "layers.0.color=[1,1e400,0]", nullptr, "",
                   "doc.json: layers[0].color: number out of range in [1,1e400,0] (a double reaches about "
                   "1.8e308)\n"},
        Assignment{
            "NumberTooLarge", "layers.0.density=1e400", nullptr, "",
            "doc.json: layers[0].density: number out of range: 1e400 (a double reaches about 1.8e308)\n"},
        Assignment{"ControlCharacterInAChoice", "layers.0.mode=nebula\x1b[2J", nullptr, "",
                   "doc.json: layers[0].mode: \"nebula\\x1b[2J\": no value holds a control character\n"},
        Assignment{"ControlCharacterInAMaskFile",
                   R"(layers.0.mask={"shader": "image", "file": "sky\u0000.png"})", nullptr, "",
                   "doc.json: layers[0].mask.file: \"sky\\x00.png\": no value holds a control character\n"},
        Assignment{"JsonOverLines", "layers.0.color=[1,\n\t0.5, 0]\n", "layers.0.color", "[1.0,0.5,0.0]",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys inside masks: a noise mask, a nested Nightdust of two layers (the first with a noise mask), a
// layer without a mask and a gradient mask.
class NestedAssignmentTest : public ::testing::TestWithParam<Assignment> {};

// The same checks as for top-level keys, through the same helper, so a nested refusal must leave
// the file's bytes alone too.
TEST_P(NestedAssignmentTest, ReachesIntoMasksWithTheTopLevelsChecks) {
    TempFolder folder;
    // Written by hand rather than by `init`, as the cases need each kind of place at a known
    // index: layers 0 and 3 have simple masks, layer 1 a mask with layers of its own, and layer 2
    // none.
    writeFile(folder / "doc.json", R"({"layers": [
        {"mask": {"shader": "noise"}},
        {"mask": {"shader": "nightdust", "layers": [{"mask": {"shader": "noise"}}, {}]}},
        {},
        {"mask": {"shader": "gradient"}}]})");
    expectAssignment(GetParam(), folder);
}

// A real is saved with its fraction, scale 3 as "3.0", while octaves 7 stays "7". A gradient knot
// given only position and colour is saved with its other keys filled in. Messages give the place
// in brackets, layers[1].mask.layers[0], but a suggested command uses the dotted form that `set`
// accepts. The nested mask has two layers, so layers.2 in it is already one too far.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, NestedAssignmentTest,
    ::testing::Values(
        Assignment{"MaskReal", "layers.0.mask.scale=3", "layers.0.mask.scale", "3.0", ""},
        Assignment{"MaskChoiceName", "layers.0.mask.type=ridged", "layers.0.mask.type", "\"ridged\"", ""},
        Assignment{"MaskPair", "layers.0.mask.levels=[0.2, 0.8]", "layers.0.mask.levels", "[0.2,0.8]", ""},
        Assignment{"MaskAxis", "layers.3.mask.axis=band", "layers.3.mask.axis", "\"band\"", ""},
        Assignment{"MaskOfANestedLayer", "layers.1.mask.layers.0.mask.octaves=7",
                   "layers.1.mask.layers.0.mask.octaves", "7", ""},
        Assignment{"NestedGlobal", "layers.1.mask.grade_gamma=0.8", "layers.1.mask.grade_gamma", "0.8", ""},
        Assignment{
            "NestedGradient", R"(layers.1.mask.background_gradient=[{"position": 0, "color": [1, 0, 0]}])",
            "layers.1.mask.background_gradient.0",
            R"({"bias":0.5,"brightness":1.0,"color":[1.0,0.0,0.0],"interpolation":2,"position":0.0})", ""},
        Assignment{"NestedPercent", "layers.1.mask.layers.1.density=350%", "layers.1.mask.layers.1.density",
                   "3.5", ""},
        Assignment{"NestedDegrees", "layers.1.mask.layers.0.hue_shift=90deg",
                   "layers.1.mask.layers.0.hue_shift", "1.5707963267948966", ""},
        Assignment{"NestedChoiceName", "layers.1.mask.layers.1.mode=nebula", "layers.1.mask.layers.1.mode",
                   "\"nebula\"", ""},
        Assignment{"NestedWholeMask", R"(layers.1.mask.layers.1.mask={"shader": "color"})",
                   "layers.1.mask.layers.1.mask", R"({"color":[1.0,1.0,1.0],"shader":"color"})", ""},
        Assignment{
            "NestedBeyondSliderWarns", "layers.1.mask.layers.0.density=700%",
            "layers.1.mask.layers.0.density", "7.0",
            "warning: doc.json: layers[1].mask.layers[0].density: 700 % (7), beyond the slider's 0 % to "
            "500 % (0 to 5)\n"},
        Assignment{"NoMaskThere", "layers.2.mask.scale=3", nullptr, "",
                   "doc.json: layers[2].mask.scale: no mask at layers.2.mask; give a whole one first, as "
                   "layers.2.mask={\"shader\": \"noise\"}\n"},
        Assignment{
            "NoMaskInANestedLayer", "layers.1.mask.layers.1.mask.seed=1", nullptr, "",
            "doc.json: layers[1].mask.layers[1].mask.seed: no mask at layers.1.mask.layers.1.mask; give "
            "a whole one first, as layers.1.mask.layers.1.mask={\"shader\": \"noise\"}\n"},
        Assignment{"MaskKeyTypo", "layers.0.mask.scal=3", nullptr, "",
                   "doc.json: layers[0].mask.scal: unknown key of a noise mask; did you mean 'scale'?\n"},
        Assignment{"KeyOfAnotherKind", "layers.3.mask.octaves=3", nullptr, "",
                   "doc.json: layers[3].mask.octaves: unknown key of a gradient mask\n"},
        Assignment{"NestedMaskKeyTypo", "layers.1.mask.layers.0.mask.sed=1", nullptr, "",
                   "doc.json: layers[1].mask.layers[0].mask.sed: unknown key of a noise mask; did you mean "
                   "'seed'?\n"},
        Assignment{"NestedGlobalTypo", "layers.1.mask.grade_gama=2", nullptr, "",
                   "doc.json: layers[1].mask.grade_gama: unknown key of a nightdust mask; did you mean "
                   "'grade_gamma'?\n"},
        Assignment{
            "NestedLayerKeyAtItsTop", "layers.1.mask.density=2", nullptr, "",
            "doc.json: layers[1].mask.density: unknown key of a nightdust mask; density is a layer key: "
            "use layers.1.mask.layers.N.density\n"},
        Assignment{"NestedLayerKeyTypo", "layers.1.mask.layers.0.densty=2", nullptr, "",
                   "doc.json: layers[1].mask.layers[0].densty: unknown layer key; did you mean 'density'?\n"},
        Assignment{"MaskIntegerNotWhole", "layers.0.mask.octaves=7.5", nullptr, "",
                   "doc.json: layers[0].mask.octaves: expected a whole number\n"},
        Assignment{"MaskWrongType", "layers.0.mask.scale=big", nullptr, "",
                   "doc.json: layers[0].mask.scale: expected a number, found a text\n"},
        Assignment{"MaskRule", "layers.0.mask.lacunarity=0", nullptr, "",
                   "doc.json: layers[0].mask.lacunarity: expected a number above 0\n"},
        Assignment{"MaskLevelsDescending", "layers.0.mask.levels=[1, 0]", nullptr, "",
                   "doc.json: layers[0].mask.levels: expected [low, high] with low at most high\n"},
        Assignment{"MaskAxisUnknown", "layers.3.mask.axis=w", nullptr, "",
                   "doc.json: layers[3].mask.axis: expected \"u\", \"v\" or \"band\"\n"},
        Assignment{"NestedWrongType", "layers.1.mask.sky_sphere=3", nullptr, "",
                   "doc.json: layers[1].mask.sky_sphere: expected true or false, found a number\n"},
        Assignment{"NestedBeyondLimits", "layers.1.mask.layers.0.glow=50", nullptr, "",
                   "doc.json: layers[1].mask.layers[0].glow: 50 is 5000 %, outside the panel's range 0 % to "
                   "1000 % (0 to 10); did you mean 50 % (0.5)?\n"},
        Assignment{
            "NestedWrongUnit", "layers.1.mask.layers.0.hue_shift=50%", nullptr, "",
            "doc.json: layers[1].mask.layers[0].hue_shift: given in percent, but hue_shift is in degrees "
            "(deg)\n"},
        Assignment{"NestedLayerBeyond", "layers.1.mask.layers.2.density=1", nullptr, "",
                   "doc.json: layers[1].mask.layers[2]: no such layer: the mask has layers 0 to 1\n"},
        Assignment{"NestedLayerNotANumber", "layers.1.mask.layers.first.density=1", nullptr, "",
                   "doc.json: layers[1].mask.layers.first.density: expected layers.N.key with N a layer "
                   "number\n"},
        Assignment{"MaskShaderAlone", "layers.0.mask.shader=color", nullptr, "",
                   "doc.json: layers[0].mask.shader: a mask's shader changes only with the whole mask: "
                   "layers.0.mask={\"shader\": ...}\n"},
        Assignment{"BelowAValue", "layers.0.mask.scale.x=1", nullptr, "",
                   "doc.json: layers[0].mask.scale.x: scale holds a value, with no keys below it\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A document with a mistake: the whole message, with its place.
struct BadDocument {
    // Used as the test's name suffix, with the same limits on its characters as in Assignment.
    const char* name;
    // The whole text of the file; its exact spaces and line breaks decide the positions in the
    // message.
    const char* document;
    // All of stderr except the final line break, which the test adds.
    const char* message;
};

// Shows the document beside the expected message when a case fails.
void PrintTo(const BadDocument& c, std::ostream* os) {
    *os << c.document << " -> \"" << c.message << '"';
}

class BadDocumentPlaceTest : public ::testing::TestWithParam<BadDocument> {};

// Uses `describe`, which loads the document without changing it, so the message comes from loading
// alone.
TEST_P(BadDocumentPlaceTest, NamesLineColumnByteOrKeyPath) {
    TempFolder folder;
    writeFile(folder / "doc.json", GetParam().document);
    const auto r = run({"describe", "doc.json"}, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(GetParam().message) + "\n");
    // Nothing may be described before the mistake is found: a half-printed document would look
    // complete to a program reading stdout.
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadDocumentPlaceTest,
    ::testing::Values(
        BadDocument{
            "MalformedOnLineThree", "{\n  \"grade_gamma\": 1,\n  \"layers\": [}\n}",
            "doc.json: line 3, column 14 (byte 36): malformed JSON: syntax error while parsing value - "
            "unexpected '}'; expected '[', '{', or a literal"},
        BadDocument{"NumberTooLargeInALayer", "{\"layers\": [{},\n {\"glow\": 1e999}]}",
                    "doc.json: layers[1].glow: number out of range: 1e999 at line 2, column 11 (byte 27)"},
        BadDocument{
            "NumberTooLargeInAGradient",
            R"({"background_gradient": [{"position": 0, "color": [0, -1e400, 0]}]})",
            "doc.json: background_gradient[0].color[1]: number out of range: -1e400 at line 1, column "
            "55 (byte 55)"},
        BadDocument{"ChoiceIntegerOutsideCycle", R"({"layers": [{"mode": 7}]})",
                    "doc.json: layers[0].mode: 7 is not a choice (expected 0 star_field, 1 single_star, 2 "
                    "nebula, 3 dust, 4 stars)"},
        BadDocument{"LayerKeyAtTheTop", R"({"glow": 0.5})",
                    "doc.json: glow: unknown key; glow is a layer key: put it in a layer of \"layers\""},
        BadDocument{"ControlCharacterInAChoice", "{\"layers\": [{\"mode\": \"nebula\\u0000\"}]}",
                    "doc.json: layers[0].mode: \"nebula\\x00\": no value holds a control character"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTest, DocumentsKeepValuesBeyondThePanelAndDescribeMarksThem) {
    TempFolder folder;
    // Glow 50 is the value that `set` refuses, but a document that already holds it must still
    // load.
    writeFile(folder / "doc.json",
              R"({"layers": [{"density": 7, "glow": 50, "hue_shift": 1.5707963267948966}]})");
    const auto r = run({"describe", "doc.json"}, folder);
    ASSERT_EQ(r.status, 0) << r.err;
    // Beyond the slider and outside the panel's range are two different marks: density has no
    // upper limit that refuses 7, while glow's ends at 10.
    EXPECT_THAT(r.out, HasSubstr("  Density: 700 % (7)  (beyond the slider's 0 % to 500 % (0 to 5))\n"));
    EXPECT_THAT(r.out,
                HasSubstr("  Glow: 5000 % (50)  (outside the panel's range 0 % to 1000 % (0 to 10))\n"));
    EXPECT_THAT(r.out, HasSubstr("  Hue Shift: 90° (1.5708)\n"));
    // The document gives no seed, so this is the value a layer has by default, shown without a
    // unit.
    EXPECT_THAT(r.out, HasSubstr("  Seed: 25.87\n"));
    // The marks belong to the description on stdout; plain loading does not warn about them.
    EXPECT_EQ(r.err, "");
}

TEST(CommandLineTest, DescribeNamesTheHostsNumbers) {
    TempFolder folder;
    // The engine's number comes from the document and must appear again in the reason for the
    // disabled row.
    writeFile(folder / "doc.json", R"({"render_settings": {"engine": 1036219}, "layers": [{}, {}]})");
    // With --all the description also has rows marked disabled or hidden, with the reason shown
    // beside them.
    const auto text = run({"describe", "doc.json", "--all"}, folder);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Material Switch: on  (disabled: render engine 1036219)"));
    EXPECT_THAT(text.out, HasSubstr("(layer has its first values, #30053): on  (hidden)"));
    const auto json = run({"describe", "doc.json", "--json"}, folder);
    ASSERT_EQ(json.status, 0) << json.err;
    // The JSON form is a flat list of entries found by id, and an entry's type is given by name as
    // well, so a reader needs no table of numbers.
    for (const auto& entry : nlohmann::json::parse(json.out))
        if (entry["id"] == 20102) {
            EXPECT_EQ(entry["data_type_name"], "bool");
        }
}

TEST(CommandLineTest, SizesAreDecimal) {
    TempFolder folder;
    // Read as octal, 010 would be 8; the image must be 10 wide.
    const auto octal =
        run({"render", "-o", "a.pfm", "--width", "010", "--height", "4", "--samples", "1", "-q"}, folder);
    ASSERT_EQ(octal.status, 0) << octal.err;
    // A PFM file starts with "PF" and then its width and height as text, so the size can be read
    // without decoding the image.
    EXPECT_THAT(readFile(folder / "a.pfm"), StartsWith("PF\n10 4\n"));
    for (const char* text : {"0x10", "1e3", "ten", "8.5"}) {
        const auto r = run({"render", "-o", "b.png", "--width", text, "-q"}, folder);
        // Status 2 is for a wrong command line, here an option's value; mistakes inside a document
        // or an assignment end with 1.
        EXPECT_EQ(r.status, 2) << text;
        EXPECT_EQ(r.err, std::string("--width: '") + text +
                             "' is not a whole decimal number\nRun with --help for more information.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "b.png"));
    ASSERT_EQ(run({"init", "doc.json"}, folder).status, 0);
    // The value is part of an assignment, so it fails with 1 and not 2. 1e400 is already too large
    // for a double before the percent sign could divide it by 100.
    const auto vast = run({"set", "doc.json", "layers.0.density=1e400%"}, folder);
    EXPECT_EQ(vast.status, 1);
    EXPECT_THAT(vast.err, HasSubstr("'1e400%': the number is too large for any value"));
}

// A file name from the document may hold a text-direction mark: the panel shows it escaped, the JSON as
// it is.
TEST(CommandLineTest, DescribeShowsTextDirectionMarksEscaped) {
    TempFolder folder;
    const std::string name = "a\u202eb.png"; // U+202E, right-to-left override
    // The image must exist before it can be named as a mask, since `set` refuses a mask image it
    // cannot load.
    ASSERT_EQ(run({"render", "-o", name, "--width", "4", "--height", "4", "-q"}, folder).status, 0);
    ASSERT_EQ(run({"init", "doc.json"}, folder).status, 0);
    // The name is joined in between two pieces of JSON, so the raw mark reaches the document as it
    // is and not as an escape.
    ASSERT_EQ(
        run({"set", "doc.json", R"(layers.0.mask={"shader": "image", "file": ")" + name + "\"}"}, folder)
            .status,
        0);
    const auto text = run({"describe", "doc.json"}, folder);
    EXPECT_THAT(text.out, HasSubstr("a\\u202eb.png"));
    // The escape must replace the mark: left in beside it, the mark could still reorder the text
    // on a terminal.
    EXPECT_EQ(text.out.find("\u202e"), std::string::npos);
    // The JSON is read by programs, which need the real file name to open it.
    EXPECT_THAT(run({"describe", "doc.json", "--json"}, folder).out, HasSubstr(name));
}

// A new sky from one number: every seed drawn anew, the same for the same number on every machine, the
// nested masks' too; `render --seed` renders what `set --reseed` saves; any finite seed is taken.
TEST(CommandLineTest, OneNumberReseedsTheWholeSky) {
    TempFolder folder;
    // The seeds sit at each depth: in a layer, in its noise mask, and in a nested nightdust mask
    // whose own layer has a noise mask.
    writeFile(folder / "sky.json", R"({"sky_sphere": true, "layers": [
        {"density": 3, "mask": {"shader": "noise", "seed": 4}},
        {"mask": {"shader": "nightdust", "layers": [{"mask": {"shader": "noise", "seed": 9}}]}}]})");
    // `set` edits a document in place, so each reseeding gets its own copy and sky.json stays as
    // it was for the renders below.
    for (const char* copy : {"a.json", "b.json", "c.json"})
        std::filesystem::copy_file(folder / "sky.json", folder / copy);
    ASSERT_EQ(run({"set", "a.json", "--reseed", "7"}, folder).status, 0);
    ASSERT_EQ(run({"set", "b.json", "--reseed", "7"}, folder).status, 0);
    ASSERT_EQ(run({"set", "c.json", "--reseed", "8"}, folder).status, 0);
    // The whole files are compared, so nothing but the number given may enter into the draw.
    EXPECT_EQ(readFile(folder / "a.json"), readFile(folder / "b.json"));
    // The generator is part of the documents people keep: its first draw for 7 is pinned.
    EXPECT_EQ(savedValue(folder / "a.json", "layers.0.seed").dump(), "44.87");
    // A seed that reseeding passed over would keep its old value in both files and compare equal,
    // so each must differ between the numbers 7 and 8.
    for (const char* key : {"layers.0.seed", "layers.0.sunspots_seed", "layers.0.mask.seed", "layers.1.seed",
                            "layers.1.mask.layers.0.seed", "layers.1.mask.layers.0.mask.seed"}) {
        EXPECT_NE(savedValue(folder / "a.json", key), savedValue(folder / "c.json", key)) << key;
    }
    const std::vector<std::string> size{"--width", "32", "--height", "16", "--samples", "1", "-q"};
    // Takes its list by value, as it adds the size; all the images then share one small size and
    // can be compared byte by byte.
    auto render = [&](std::vector<std::string> args) {
        args.insert(args.end(), size.begin(), size.end());
        return run(args, folder).status;
    };
    // --seed must act as if the document had been reseeded first, without writing to it.
    ASSERT_EQ(render({"render", "sky.json", "--seed", "7", "-o", "seeded.pfm"}), 0);
    ASSERT_EQ(render({"render", "a.json", "-o", "saved.pfm"}), 0);
    // Rendered after the seeded one, so it also shows that sky.json did not change.
    ASSERT_EQ(render({"render", "sky.json", "-o", "plain.pfm"}), 0);
    EXPECT_EQ(readFile(folder / "seeded.pfm"), readFile(folder / "saved.pfm"));
    // Without this, the equality above would also hold if --seed and --reseed both did nothing.
    EXPECT_NE(readFile(folder / "seeded.pfm"), readFile(folder / "plain.pfm"));

    // Any finite seed, beyond the slider with a warning; set needs something to do.
    const auto big = run({"set", "sky.json", "layers.0.seed=125.87"}, folder);
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_THAT(big.err, HasSubstr("125.87, beyond the slider's 0 to 100"));
    // NaN compares false with any limit, so a plain range check would let it through.
    EXPECT_NE(run({"set", "sky.json", "layers.0.seed=nan"}, folder).status, 0);
    // Nothing to assign and no --reseed is a wrong command line, hence 2.
    EXPECT_EQ(run({"set", "sky.json"}, folder).status, 2);
}

// A seed is any whole decimal number a 64-bit unsigned integer holds: -1 is refused rather than wrapped
// round to the largest, and 010 is ten.
TEST(CommandLineTest, SeedsAreWholeNumbersFromZeroToTheLargest) {
    TempFolder folder;
    writeFile(folder / "sky.json", R"({"layers": [{"density": 3, "mask": {"shader": "noise", "seed": 4}}]})");
    const std::string document = readFile(folder / "sky.json");
    // 18446744073709551616 is 2 to the 64th, one more than the largest seed.
    for (const char* text : {"-1", "18446744073709551616", "1e3", "0x10", "ten"}) {
        // `set --reseed` and `render --seed` are both tried with each text, so the two options
        // cannot come to read numbers differently.
        const auto set = run({"set", "sky.json", "--reseed", text}, folder);
        EXPECT_EQ(set.status, 2) << text;
        EXPECT_EQ(set.err, std::string("--reseed: '") + text +
                               "' is not a whole decimal number from 0 to 18446744073709551615\nRun with "
                               "--help for more information.\n");
        // The refusal must come before the document is opened for writing.
        EXPECT_EQ(readFile(folder / "sky.json"), document) << text;
        const auto render = run({"render", "sky.json", "--seed", text, "-o", "out.pfm", "-q"}, folder);
        EXPECT_EQ(render.status, 2) << text;
        EXPECT_THAT(render.err,
                    StartsWith(std::string("--seed: '") + text + "' is not a whole decimal number"));
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pfm")) << text;
    }

    const std::vector<std::string> size{"--width", "16", "--height", "8", "--samples", "1", "-q"};
    // The two ends of the range, taken as text so that no conversion in the test can hide one in
    // the program.
    for (const std::string text : {"0", "18446744073709551615"}) {
        // Written over on each round, so that every seed starts from the original document.
        std::filesystem::copy_file(folder / "sky.json", folder / "reseeded.json",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(run({"set", "reseeded.json", "--reseed", text}, folder).status, 0) << text;
        std::vector<std::string> seeded{"render", "sky.json", "--seed", text, "-o", "seeded.pfm"};
        std::vector<std::string> saved{"render", "reseeded.json", "-o", "saved.pfm"};
        seeded.insert(seeded.end(), size.begin(), size.end());
        saved.insert(saved.end(), size.begin(), size.end());
        ASSERT_EQ(run(seeded, folder).status, 0) << text;
        ASSERT_EQ(run(saved, folder).status, 0) << text;
        // At the ends of the range, too, rendering with a seed must match reseeding and then
        // rendering.
        EXPECT_EQ(readFile(folder / "seeded.pfm"), readFile(folder / "saved.pfm")) << text;
    }
    // The loop ended with the largest seed, so reseeded.json still holds that one's result.
    const std::string largest = readFile(folder / "reseeded.json");
    // Each seed's text also names its file, so "010" and "10" get files of their own.
    for (const std::string text : {"10", "010", "0"}) {
        std::filesystem::copy_file(folder / "sky.json", folder / (text + ".json"));
        ASSERT_EQ(run({"set", text + ".json", "--reseed", text}, folder).status, 0) << text;
    }
    // Read as octal, 010 would reseed like 8 and the files would differ.
    EXPECT_EQ(readFile(folder / "010.json"), readFile(folder / "10.json"));
    EXPECT_NE(readFile(folder / "0.json"), readFile(folder / "10.json"));
    // The largest seed must not wrap round or be cut to 0.
    EXPECT_NE(readFile(folder / "0.json"), largest);
}

// Negative coordinates as they are, or after "--" as the help offers.
TEST(CommandLineTest, SampleTakesNegativeCoordinatesWithOrWithoutTheMark) {
    TempFolder folder;
    // A leading minus could be taken for an option; here it must be read as a number.
    const auto plain = run({"sample", "-0.25", "0.5"}, folder);
    const auto marked = run({"sample", "--", "-0.25", "0.5"}, folder);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.out, plain.out);
    // Two empty outputs would be equal as well, so there has to be a value.
    EXPECT_FALSE(plain.out.empty());
}

// NaN passes every range check unless refused by name; a thread count has a sane ceiling.
TEST(CommandLineTest, NumbersWithoutAValueAndVastThreadCountsAreRefused) {
    TempFolder folder;
    // Each case holds the option under test and the start of the message it must give.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--mask-memory", "nan"}, "--mask-memory: 'nan' is not a finite number"},
        {{"--lock-wait", "NaN"}, "--lock-wait: 'NaN' is not a finite number"},
        {{"--threads", "100000"}, "--threads 100000: at most "},
        {{"--threads", "2147483648"}, "--threads: '2147483648' is too large (at most 2147483647)"},
    };
    for (const auto& c : cases) {
        // A render that is valid by itself, so only the option added to it can be the cause of the
        // refusal.
        std::vector<std::string> args{"render", "-o", "b.png", "--width", "4", "--height", "2", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run(args, folder);
        EXPECT_EQ(r.status, 2) << c.message;
        // Only the start is compared, which leaves the thread ceiling itself open. 100000 is a
        // valid integer that meets the ceiling, while 2147483648 is one above what a 32-bit int
        // holds and is refused as a number.
        EXPECT_THAT(r.err, StartsWith(c.message));
    }
    // A refused option must stop the program before it renders or writes the image.
    EXPECT_FALSE(std::filesystem::exists(folder / "b.png"));
}

TEST(CommandLineTest, OutputNamesAndSampleArgumentsAreExplained) {
    TempFolder folder;
    // The folder really exists, so "somefolder" is refused as a folder and not for its lack of an
    // extension; "sky", which does not exist, gets the extension message.
    std::filesystem::create_directory(folder / "somefolder");
    // The messages are whole but for the line about --help, which the loop adds. doc.json is never
    // created: five arguments are too many, and the count is checked before the document is
    // opened.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"render", "-o", ".png"}, "-o .png: the image needs a name before its extension, e.g. sky.png"},
        {{"render", "-o", "somefolder"},
         "-o somefolder: a folder; name an image file in it, e.g. somefolder/sky.png"},
        {{"render", "-o", "somefolder/"},
         "-o somefolder/: a folder; name an image file in it, e.g. somefolder/sky.png"},
        {{"render", "-o", "sky"},
         "-o sky: no extension; the format follows it: .png, .exr, .pfm or .hdr (e.g. sky.png)"},
        {{"render", "-o", "sky.jpg"},
         "-o sky.jpg: unknown image format '.jpg' (use .png, .exr, .pfm or .hdr)"},
        {{"sample", "doc.json", "1", "2", "3", "4"},
         "sample: expected [SCENE] U V [W]: a document (optional), then two or three coordinates; got 5 "
         "arguments"},
        {{"sample", "0.5"},
         "sample: expected [SCENE] U V [W]: a document (optional), then two or three coordinates; got 1 "
         "argument"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args, folder);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message + "\nRun with --help for more information.\n");
    }
    // Asking for help is a success, unlike a wrong command line, which only points to it.
    const auto help = run({"sample", "--help"}, folder);
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("[SCENE] U V [W]"));
    // The document is optional, so the help gives the order of the arguments in its usage line and
    // marks none as required.
    EXPECT_THAT(help.out, ::testing::Not(HasSubstr("REQUIRED")));
}

TEST(CommandLineTest, ADocumentWithAMissingMaskImageIsEditedBackToHealth) {
    TempFolder folder;
    writeFile(folder / "doc.json",
              R"({"layers": [{"density": 2, "mask": {"shader": "image", "file": "gone.png"}}, {}]})");
    // The commands that can do without the image share this start; only the path and the reason
    // follow it.
    const std::string warning = "warning: doc.json: layers[0].mask.file: cannot load image \"";

    // Rendering needs the mask's pixels, so here the missing file is an error, without the
    // "warning:" in front.
    const auto render = run({"render", "doc.json", "-o", "sky.png", "-q"}, folder);
    EXPECT_EQ(render.status, 1);
    EXPECT_THAT(render.err, StartsWith("doc.json: layers[0].mask.file: cannot load image"));
    // Sampling a single point also needs the mask and fails in the same way.
    EXPECT_EQ(run({"sample", "doc.json", "0.5", "0.5"}, folder).status, 1);

    const auto describe = run({"describe", "doc.json"}, folder);
    // A description needs no pixels, so it succeeds and shows the mask as the document names it.
    EXPECT_EQ(describe.status, 0);
    EXPECT_THAT(describe.err, StartsWith(warning));
    EXPECT_THAT(describe.out, HasSubstr("Mask: {\"shader\":\"image\",\"file\":\"gone.png\"}"));

    // An edit keeps the mask as the document wrote it, so it can still be replaced.
    const auto edit = run({"set", "doc.json", "layers.1.density=3"}, folder);
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_THAT(edit.err, StartsWith(warning));
    // The keys come out in alphabetical order because the JSON library sorts them; what matters is
    // that the file name is kept although the image was not found.
    EXPECT_EQ(savedValue(folder / "doc.json", "layers.0.mask").dump(),
              R"({"file":"gone.png","shader":"image"})");
    // Pressing a button saves the document too, and must not be blocked by the missing image.
    EXPECT_EQ(run({"press", "doc.json", "add-layer"}, folder).status, 0);

    // A new mask image must exist when it is set.
    EXPECT_EQ(
        run({"set", "doc.json", R"(layers.0.mask={"shader": "image", "file": "other.png"})"}, folder).status,
        1);

    // null removes the mask and with it the only reference to the missing file.
    const auto clear = run({"set", "doc.json", "layers.0.mask=null"}, folder);
    EXPECT_EQ(clear.status, 0) << clear.err;
    EXPECT_EQ(savedValue(folder / "doc.json", "layers.0.mask").dump(), "null");
    // Clearing the mask must leave the layer's other values alone.
    EXPECT_EQ(savedValue(folder / "doc.json", "layers.0.density").dump(), "2.0");
    // The same command that failed at the start now succeeds, and without a leftover warning.
    const auto healthy = run({"render", "doc.json", "-o", "sky.png", "-q"}, folder);
    EXPECT_EQ(healthy.status, 0) << healthy.err;
    EXPECT_EQ(healthy.err, "");
}

TEST(CommandLineTest, StderrHoldsConsoleLinesOnlyWhenVerbose) {
    TempFolder folder;
    const std::vector<std::string> render{"render",   "-o", "sky.png",   "--width", "8",
                                          "--height", "4",  "--samples", "1"};
    // A copy, so that `render` can be run again below without the option.
    auto quiet = render;
    quiet.push_back("--quiet");
    const auto silent = run(quiet, folder);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(silent.out, "");

    const auto plain = run(render, folder);
    EXPECT_EQ(plain.status, 0);
    // MatchesRegex must match all of stderr, so a console line before or after would fail it. The
    // time varies and is matched only by its form; one sample is written in the singular.
    EXPECT_THAT(plain.err,
                ::testing::MatchesRegex("wrote sky\\.png \\(8 × 4, 1 sample, [0-9]+\\.[0-9] s\\)\n"));
    EXPECT_EQ(plain.out, "");

    // Made from `quiet`, so both options are given: --quiet removes the line about the written
    // file, and --verbose still lets the console lines through, which then come first.
    auto verbose = quiet;
    verbose.push_back("--verbose");
    EXPECT_THAT(run(verbose, folder).err, StartsWith("minval = "));

    // Sampling runs the same shader but prints only its result, so its output can be piped on.
    const auto sample = run({"sample", "0.5", "0.5"}, folder);
    EXPECT_EQ(sample.err, "");
    EXPECT_THAT(sample.out, ::testing::EndsWith("\n"));
}

// The module's new instance keeps the host's custom aspect of 1; what the program makes of it (the
// render without a document, `init`) takes its stretch from the image, so its stars are round at 2:1.
TEST(CommandLineTest, TheDefaultRenderAndNewDocumentsStretchByTheImage) {
    TempFolder folder;
    // film.json asks for the image's stretch in so many words, while the empty square.json keeps
    // the module's own aspect of 1. The default must behave like the first.
    writeFile(folder / "film.json", R"({"aspect_mode": "render_settings"})");
    writeFile(folder / "square.json", "{}");
    ASSERT_EQ(run({"init", "new.json"}, folder).status, 0);
    ASSERT_EQ(run({"init", "sky.json", "--sphere"}, folder).status, 0);
    EXPECT_EQ(savedValue(folder / "new.json", "aspect_mode").dump(), "\"render_settings\"");
    // `init` makes a flat document unless --sphere is given; both kinds take the stretch from the
    // image.
    EXPECT_EQ(savedValue(folder / "new.json", "sky_sphere").dump(), "false");
    EXPECT_EQ(savedValue(folder / "sky.json", "sky_sphere").dump(), "true");
    EXPECT_EQ(savedValue(folder / "sky.json", "aspect_mode").dump(), "\"render_settings\"");
    // A dense field, so that the samples meet stars.
    for (const char* uv : {"0.31", "0.52", "0.77"}) {
        const auto none = run({"sample", uv, "0.4"}, folder);
        const auto film = run({"sample", "film.json", uv, "0.4"}, folder);
        ASSERT_EQ(none.status, 0) << none.err;
        EXPECT_EQ(none.out, film.out) << uv;
    }
    // The size is 2:1 on purpose: on a square image both ways of stretching would give the same
    // picture and the comparison would show nothing.
    const auto none = run({"render", "-o", "none.pfm", "--width", "64", "--height", "32", "-q"}, folder);
    const auto film =
        run({"render", "film.json", "-o", "film.pfm", "--width", "64", "--height", "32", "-q"}, folder);
    const auto square =
        run({"render", "square.json", "-o", "square.pfm", "--width", "64", "--height", "32", "-q"}, folder);
    ASSERT_EQ(none.status + film.status + square.status, 0);
    EXPECT_EQ(readFile(folder / "none.pfm"), readFile(folder / "film.pfm"));
    // The stretch must make a visible difference, or the equality above would prove nothing.
    EXPECT_NE(readFile(folder / "none.pfm"), readFile(folder / "square.pfm"));
    const auto made =
        run({"render", "new.json", "-o", "new.pfm", "--width", "64", "--height", "32", "-q"}, folder);
    ASSERT_EQ(made.status, 0);
    // A saved new document and no document at all must give the same sky, so `init` is a true
    // starting point for what the default render shows.
    EXPECT_EQ(readFile(folder / "none.pfm"), readFile(folder / "new.pfm"));

    // Cube faces of a flat document say how to make them right; of a sky-sphere document, nothing.
    const auto flat =
        run({"render", "new.json", "--projection", "cube", "--face-size", "8", "-o", "f.pfm", "-q"}, folder);
    EXPECT_EQ(flat.status, 0);
    EXPECT_THAT(flat.err, HasSubstr("warning: new.json: Sky Sphere is off"));
    // The warning holds the command that mends the document, with the document's own name in it,
    // ready to be copied.
    EXPECT_THAT(flat.err, HasSubstr("nightdust set new.json sky_sphere=true"));
    // The camera projection looks out into a sky as the cube faces do, so it needs the sky sphere
    // and gives the same warning.
    const auto camera = run({"render", "new.json", "--projection", "camera", "--width", "8", "--height", "8",
                             "-o", "c.pfm", "-q"},
                            folder);
    EXPECT_EQ(camera.status, 0);
    EXPECT_THAT(camera.err, HasSubstr("warning: new.json: Sky Sphere is off"));
    const auto round =
        run({"render", "sky.json", "--preset", "godot", "--width", "16", "--height", "8", "-q"}, folder);
    EXPECT_EQ(round.status, 0);
    // Only the word "warning" is looked for, so other output from the preset would not fail the
    // test.
    EXPECT_EQ(round.err.find("warning"), std::string::npos) << round.err;
}

TEST(CommandLineTest, VersionIsTheProjects) {
    TempFolder folder;
    const auto r = run({"--version"}, folder);
    EXPECT_EQ(r.status, 0);
    // The macro is a string literal and joins its neighbours when compiled, so the version printed
    // is the one the build was set up with.
    EXPECT_EQ(r.out, "nightdust " NIGHTDUST_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// The installed prefix, run from elsewhere without --plugins: directly, through a symbolic link, and as
// a copy of the whole prefix.
TEST(CommandLineTest, AnInstalledPrefixFindsItsPlugins) {
    TempFolder prefix;
    TempFolder elsewhere;
    // Uses Launch directly and not run(), which would add --plugins and so hide a program that
    // cannot find its own.
    testsupport::Launch install;
    install.program = "cmake";
    // Installs from the build tree the tests belong to, into an empty temporary prefix, so nothing
    // from an earlier install can help.
    install.args = {"--install", NIGHTDUST_BINARY_DIR, "--prefix", prefix.path().string()};
    const testsupport::ProgramRun installed = testsupport::launch(install);
    ASSERT_EQ(installed.status, 0) << installed.err;
    // Checks the layout first, so that a broken install rule is told apart from a program that
    // looks in the wrong place.
    ASSERT_TRUE(std::filesystem::exists(prefix / "bin/nightdust"));
    ASSERT_TRUE(std::filesystem::is_directory(prefix / "lib/nightdust/plugins/Nightdust/res"));

    // Only the program is linked. No plugin folder lies beside the link, so the program has to
    // follow it back to the prefix.
    std::filesystem::create_symlink(prefix / "bin/nightdust", elsewhere / "nd");
    const std::filesystem::path copy = elsewhere / "copy";
    // The copy has its own lib folder in the same place relative to bin.
    std::filesystem::copy(prefix.path(), copy, std::filesystem::copy_options::recursive);
    std::string expected;
    for (const std::filesystem::path& program :
         {prefix / "bin/nightdust", elsewhere / "nd", copy / "bin/nightdust"}) {
        testsupport::Launch launch;
        launch.program = program;
        launch.args = {"sample", "0.25", "0.5"};
        // Run outside the prefix, so a plugin path relative to the working folder would not be
        // found.
        launch.folder = elsewhere.path();
        const testsupport::ProgramRun r = testsupport::launch(launch);
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        // Finding the plugins must not come with a warning either.
        EXPECT_EQ(r.err, "") << program;
        // The first program, run directly from the prefix, sets the value that the link and the
        // copy must repeat.
        if (expected.empty())
            expected = r.out;
        EXPECT_EQ(r.out, expected) << program;
        launch.args = {"--version"};
        EXPECT_EQ(testsupport::launch(launch).out, "nightdust " NIGHTDUST_VERSION "\n") << program;
    }
    // Guards the comparison above: three programs that all print nothing would also agree.
    EXPECT_FALSE(expected.empty());
}

} // namespace
