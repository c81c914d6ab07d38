/*
 * Loads the module's real resource folder and checks the strings and the description read from it,
 * then breaks copies of the folder and checks the error text. The plain tests read the source tree
 * through SOURCE_MODULE_FOLDER and look entries up with findEntry. The fixture copies res into a
 * temporary folder before each test; its helpers read or edit one file there, and loadError loads
 * the result. Each broken copy is loaded into a fresh Resources, because an object already loaded
 * answers true without reading anything.
 */
#include <host/resources/description.h>
#include <host/resources/resources.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace host;
namespace fs = std::filesystem;

namespace {

// The folder that holds res, not res itself: load adds that part, as the error for a missing
// folder shows. The macro has to be defined by the build.
const fs::path SOURCE_MODULE_FOLDER = NIGHTDUST_SOURCE_DIR;

// Answers the first entry whose first-level id matches, or null. The pointer leads into the
// description's own entries, so it is of use only while they exist.
const DescriptionEntry* findEntry(const StaticDescription& description, Int32 id) {
    for (const DescriptionEntry& entry : description.entries)
        if (entry.id.firstLevelId() == id)
            return &entry;
    return nullptr;
}

TEST(Resources, LoadsTheModulesStringsAndDescription) {
    Resources resources;
    std::string error;
    ASSERT_TRUE(resources.load(SOURCE_MODULE_FOLDER, &error)) << error;
    EXPECT_TRUE(resources.loaded());
    EXPECT_EQ(resources.string(20000), "Nightdust");
    EXPECT_EQ(resources.string(20001), "");

    const StaticDescription* description = resources.description("XNightdust");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(resources.description("XOther"), nullptr);

    const DescriptionEntry* extraLayers = findEntry(*description, 30000);
    ASSERT_NE(extraLayers, nullptr);
    EXPECT_EQ(extraLayers->id, DescID::oneLevel(30000, datatype::GROUP, 0));

    const DescriptionEntry* count = findEntry(*description, 20303);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->id.levels[0].dataType, datatype::LONG);
    EXPECT_TRUE(count->attributes.getBool(descattr::HIDE));
    EXPECT_EQ(count->parent, DescID::oneLevel(30000));

    for (Int32 button : {10000, 20301, 20302}) {
        const DescriptionEntry* entry = findEntry(*description, button);
        ASSERT_NE(entry, nullptr) << button;
        EXPECT_EQ(entry->id.levels[0].dataType, datatype::BUTTON);
        EXPECT_FALSE(entry->attributes.getString(descattr::NAME).empty());
    }

    // Percentages and angles are written as shown and stored as fractions and radians.
    const DescriptionEntry* rotate = findEntry(*description, 5008);
    ASSERT_NE(rotate, nullptr);
    // The minimum is -180 degrees and the step one degree, π/180. Both are compared exactly, so
    // the conversion has to arrive at these very doubles.
    EXPECT_EQ(rotate->attributes.getReal(descattr::MIN), -std::numbers::pi);
    EXPECT_EQ(rotate->attributes.getReal(descattr::STEP), 0.017453292519943295);
    const DescriptionEntry* density = findEntry(*description, 5003);
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(density->attributes.getString(descattr::NAME), "Density");
    EXPECT_EQ(density->attributes.getInt32(descattr::UNIT), unit::PERCENT);
    // 5.0 is 500 percent. It limits the slider alone: contains checks that there is no MAX key at
    // all, rather than one with some default value.
    EXPECT_EQ(density->attributes.getReal(descattr::MAX_SLIDER), 5.0);
    EXPECT_FALSE(density->attributes.contains(descattr::MAX));

    const DescriptionEntry* aspectMode = findEntry(*description, 20103);
    ASSERT_NE(aspectMode, nullptr);
    const SettingsContainer* cycle = aspectMode->attributes.getContainer(descattr::CYCLE);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->size(), 2u);
    EXPECT_EQ(cycle->getString(0), "Custom");
    EXPECT_EQ(cycle->getString(1), "Render Settings");
}

TEST(Resources, EveryEntrysParentIsAnEarlierGroup) {
    Resources resources;
    ASSERT_TRUE(resources.load(SOURCE_MODULE_FOLDER, nullptr));
    const StaticDescription& description = *resources.description("XNightdust");
    for (std::size_t i = 0; i < description.entries.size(); ++i) {
        const DescriptionEntry& entry = description.entries[i];
        if (entry.parent.depth == 0)
            continue;
        bool found = false;
        // Only earlier entries are searched, so code that builds the tree in one forward pass
        // finds the group already there. A parent of another data type does not count.
        for (std::size_t j = 0; j < i; ++j)
            found = found || (description.entries[j].id.firstLevelId() == entry.parent.firstLevelId() &&
                              description.entries[j].id.levels[0].dataType == datatype::GROUP);
        EXPECT_TRUE(found) << "entry " << entry.id.firstLevelId();
    }
}

TEST(Resources, LoadsOnceAndReleases) {
    Resources resources;
    ASSERT_TRUE(resources.load(SOURCE_MODULE_FOLDER, nullptr));
    std::string error;
    EXPECT_TRUE(resources.load("/no/such/folder", &error)); // already loaded: nothing is read
    EXPECT_EQ(error, "");
    resources.release();
    EXPECT_FALSE(resources.loaded());
    EXPECT_EQ(resources.string(20000), "");
    EXPECT_EQ(resources.description("XNightdust"), nullptr);
}

TEST(Resources, AMissingResFolderIsAnError) {
    Resources resources;
    std::string error;
    EXPECT_FALSE(resources.load("/no/such/folder", &error));
    EXPECT_FALSE(resources.loaded());
    EXPECT_NE(error.find("/no/such/folder/res: no resource folder"), std::string::npos) << error;
    EXPECT_FALSE(resources.load("/no/such/folder", nullptr)); // no error text asked for
}

// A copy of the module's res folder in a temporary folder, to break one file at a time.
class BrokenResources : public ::testing::Test {
protected:
    // Test name and process id keep apart the folders of tests running side by side. Leftovers are
    // removed first, since copy without an overwrite option fails on files that already exist.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  (std::string("nightdust_res_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy(SOURCE_MODULE_FOLDER / "res", folder_ / "res", fs::copy_options::recursive);
    }
    // Can run twice, as remove_all on a missing path removes nothing; the test that calls it by
    // hand relies on that.
    void TearDown() override { fs::remove_all(folder_); }

    std::string read(const std::string& file) const {
        std::ifstream in(folder_ / "res" / file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // next load.
    void write(const std::string& file, const std::string& text) const {
        std::ofstream(folder_ / "res" / file, std::ios::binary | std::ios::trunc) << text;
    }
    // Replaces the first occurrence of `from`; answers the line it lies on.
    int replace(const std::string& file, const std::string& from, const std::string& to) const {
        std::string text = read(file);
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // EXPECT carries on after a failure, and replacing at npos would throw.
        if (at == std::string::npos)
            return 0;
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
        text.replace(at, from.size(), to);
        write(file, text);
        return line;
    }
    // Loads the edited copy, insists that this fails and leaves nothing loaded, and answers the
    // error text for the caller to search.
    std::string loadError() const {
        Resources resources;
        std::string error;
        EXPECT_FALSE(resources.load(folder_, &error));
        EXPECT_FALSE(resources.loaded());
        return error;
    }

    fs::path folder_;
};

// One edit and the message it must cause. The file is relative to res, and its first occurrence of
// from marks the line the error has to name.
struct BrokenFileCase {
    const char* file;
    const char* from;
    const char* to;
    const char* message;
};

TEST_F(BrokenResources, ReportsFileLineAndWhatIsWrong) {
    const BrokenFileCase cases[] = {
        {"description/xnightdust.res", "BOOL LAYER_USE", "BOOL LAYER_USED", "unknown id 'LAYER_USED'"},
        {"description/xnightdust.res", "BOOL MATERIAL_SWITCH", "WOBBLE MATERIAL_SWITCH",
         "unknown keyword 'WOBBLE'"},
        {"description/xnightdust.res", "DEFAULT 1; CUSTOMGUI", "DEFALT 1; CUSTOMGUI",
         "unknown keyword 'DEFALT'"},
        {"description/xnightdust.res", "STEP 0.01;", "STEP 0.0.1;", "bad number '0.0.1'"},
        {"description/xnightdust.res", "MAXSLIDER 4;", "MAXSLIDER 4x;", "bad number '4x'"},
        {"description/xnightdust.res", "COLUMNS 2;", "COLUMNS 2.5;",
         "bad number '2.5' (expected an integer)"},
        {"description/xnightdust.res", "BOOL MATERIAL_SWITCH { }", "BOOL MATERIAL_SWITCH { CYCLE { } }",
         "'CYCLE' is not allowed in BOOL"},
        {"description/xnightdust.res", "BOOL LAYER_NO_SIZE_VARIATION", "BOOL LAYER_USE",
         "'LAYER_USE' is declared twice"},
        {"description/xnightdust.res", "UNIT REAL; MIN 0.01", "UNIT LIGHTYEARS; MIN 0.01",
         "unknown unit 'LIGHTYEARS'"},
        {"description/xnightdust.res", "BUTTON ABOUT { }", "BUTTON ABOUT { } @", "unexpected character '@'"},
        {"description/xnightdust.h", "LAYER_MODE,", "LAYER_USE,", "'LAYER_USE' is declared twice"},
        {"description/xnightdust.h", "= 5001", "= 50x1", "bad number '50x1'"},
        {"description/xnightdust.h", "#endif", "#pragma once", "unsupported directive '#pragma'"},
        {"strings_en-US/description/xnightdust.str", "\"Density\";", "\"Density;", "unterminated string"},
        {"strings_en-US/description/xnightdust.str", "LAYER_SEED \"Seed\";", "LAYER_SEEDS \"Seed\";",
         "unknown id 'LAYER_SEEDS'"},
        {"strings_en-US/c4d_strings.str", "20000 \"Nightdust\";", "NIGHTDUST \"Nightdust\";",
         "expected an integer, found 'NIGHTDUST'"},
    };
    for (const BrokenFileCase& c : cases) {
        // Every case starts from an unbroken copy, so edits do not add up. The test framework has
        // already called SetUp once, so the folder exists on the first round.
        SetUp();
        const int line = replace(c.file, c.from, c.to);
        const std::string error = loadError();
        // Searched for as a part of the error, since the path of the temporary folder comes before
        // it. If replace answers 12, the wanted text is the file, then :12: and the message.
        const std::string expected = std::string(c.file) + ":" + std::to_string(line) + ": " + c.message;
        EXPECT_NE(error.find(expected), std::string::npos)
            << "expected: " << expected << "\nfound: " << error;
        TearDown();
    }
}

TEST_F(BrokenResources, AMissingLabelIsReportedWhereTheParameterIsDeclared) {
    replace("strings_en-US/description/xnightdust.str", "LAYER_GLOW \"Glow\";", "");
    const std::string res = read("description/xnightdust.res");
    // Counted in the res file, not in the strings file that was edited.
    const int line =
        1 + static_cast<int>(std::count(res.begin(), res.begin() + res.find("REAL LAYER_GLOW"), '\n'));
    EXPECT_NE(loadError().find("description/xnightdust.res:" + std::to_string(line) +
                               ": 'LAYER_GLOW' has no label"),
              std::string::npos);
}

TEST_F(BrokenResources, AMissingFileIsNamed) {
    fs::remove(folder_ / "res" / "description" / "xnightdust.h");
    EXPECT_NE(loadError().find("res/description/xnightdust.h: cannot be read"), std::string::npos);
}

TEST_F(BrokenResources, UnbalancedBracesAreReported) {
    const std::string original = read("description/xnightdust.res");
    std::string text = original;
    // Erases from the last brace to the end, so the error is due on the last line of what remains.
    text.erase(text.rfind('}'));
    write("description/xnightdust.res", text);
    const int lastLine = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_NE(loadError().find("xnightdust.res:" + std::to_string(lastLine) + ": unexpected end of file"),
              std::string::npos);

    // Starts from the original again, so the extra brace is the only change. It begins where the
    // original ends, hence one line more than the original has newlines.
    write("description/xnightdust.res", original + "}\n");
    const int extraLine = 1 + static_cast<int>(std::count(original.begin(), original.end(), '\n'));
    EXPECT_NE(loadError().find("xnightdust.res:" + std::to_string(extraLine) +
                               ": unexpected '}' after the container"),
              std::string::npos);
}

TEST_F(BrokenResources, DeeplyNestedGroupsAreRefusedNotRecursedInto) {
    // Distinct ids, so that only the depth can stop the reader.
    std::string nested;
    for (const char* id : {"LAYER_USE",
                           "LAYER_MODE",
                           "LAYER_DENSITY",
                           "LAYER_SEED",
                           "LAYER_SCALE",
                           "LAYER_NO_SIZE_VARIATION",
                           "LAYER_MASK",
                           "LAYER_ROTATE",
                           "LAYER_STAR_SIZE",
                           "LAYER_STAR_X",
                           "LAYER_STAR_Y",
                           "LAYER_SUNSPOTS_EXTENT",
                           "LAYER_SUNSPOTS_SCALE",
                           "LAYER_SUNSPOTS_SEED",
                           "LAYER_COLOR_MODE",
                           "LAYER_COLOR_GRADIENT",
                           "LAYER_COLOR",
                           "LAYER_BRIGHTNESS",
                           "LAYER_SHOW_FLARES",
                           "LAYER_FLARE_TYPE"})
        nested += std::string("GROUP ") + id + " { ";
    // Twenty groups are opened and none is closed, so the depth limit has to strike before the
    // reader meets an id declared twice or the end of the file.
    replace("description/xnightdust.res", "NAME XNightdust;", "NAME XNightdust; " + nested);
    EXPECT_NE(loadError().find("groups are nested too deeply"), std::string::npos);
}

// Every prefix of every file is read without a crash and reported as an error or read whole.
TEST_F(BrokenResources, TruncatedFilesNeverCrash) {
    for (const char* file : {"description/xnightdust.res", "description/xnightdust.h",
                             "strings_en-US/description/xnightdust.str", "strings_en-US/c4d_strings.str"}) {
        const std::string original = read(file);
        // The prefixes grow by 29 bytes: 0, 29, 58 and so on, up to the last length short of the
        // whole file.
        for (std::size_t size = 0; size < original.size(); size += 29) {
            write(file, original.substr(0, size));
            Resources resources;
            std::string error;
            // Success is allowed, as a cut can leave a file that still reads as complete.
            if (!resources.load(folder_, &error)) {
                // rfind with position 0 looks at the start alone, which makes this a prefix test:
                // the error must begin with the path of the copy.
                EXPECT_EQ(error.rfind(folder_.generic_string(), 0), 0u) << error;
            }
        }
        // Put back before the next file is cut, so one file at a time is damaged.
        write(file, original);
    }
}

} // namespace
