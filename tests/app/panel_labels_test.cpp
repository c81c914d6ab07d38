// The attribute panel as `describe` shows it: the star modes and a new instance exactly as the panels
// recorded in tests/app/panels (written by the build before nebulae and dust were named for what they
// are), and nebula and dust layers under their own names.

#include "app_test_support.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;

namespace {

const std::filesystem::path PANELS = std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "tests/app/panels";

apptest::RunResult describe(const std::filesystem::path& scene, const std::vector<std::string>& options,
                            const TempFolder& folder) {
    std::vector<std::string> args{"describe", scene.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--plugins", apptest::pluginFolder().string()});
    return runProgram(args, folder.path());
}

// What a person sees of an entry: where it sits, its label and choices, whether it shows and responds.
nlohmann::json seen(const nlohmann::json& entry) {
    nlohmann::json choices = nullptr;
    if (entry["choices"].is_array()) {
        choices = nlohmann::json::array();
        for (const auto& choice : entry["choices"])
            choices.push_back(choice["label"]);
    }
    return {{"id", entry["id"]},         {"parent", entry["parent"]},   {"label", entry["label"]},
            {"hidden", entry["hidden"]}, {"enabled", entry["enabled"]}, {"choices", choices}};
}

TEST(PanelLabels, StarModesAndANewInstanceShowThePanelAsBefore) {
    for (const char* name : {"new_instance", "star_modes"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        std::filesystem::copy_file(PANELS / (std::string(name) + ".json"), folder / "scene.json");
        const auto result = describe("scene.json", {"--json", "--all"}, folder);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto entries = nlohmann::json::parse(result.out);
        const auto recorded = nlohmann::json::parse(readFile(PANELS / (std::string(name) + ".panel.json")));
        ASSERT_EQ(entries.size(), recorded.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(seen(entries[i]), recorded[i]) << "entry " << i;
    }
}

TEST(PanelLabels, NebulaAndDustLayersAreNamedForWhatTheyAre) {
    TempFolder folder;
    writeFile(folder / "clouds.json", R"({"layers": [
        {"mode": "nebula", "color_mode": "mask"},
        {"mode": "star_field"},
        {"mode": "dust", "brightness": 0.5}
    ]})");
    const auto result = describe("clouds.json", {"--json"}, folder);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto entries = nlohmann::json::parse(result.out);

    // The shown entries of each layer's group, in panel order, with their document keys.
    const auto shown = [&](int group) {
        std::vector<std::string> labels;
        for (const auto& e : entries)
            if (e["parent"] == group && !e["hidden"].get<bool>())
                labels.push_back(e["label"].get<std::string>() + " = " + e["key"].get<std::string>());
        return labels;
    };
    const auto label = [&](int id) {
        for (const auto& e : entries)
            if (e["id"] == id)
                return e["label"].get<std::string>();
        return std::string("(none)");
    };
    EXPECT_EQ(label(1002), "Nebula 0");
    EXPECT_EQ(label(30051), "Star Layer 1");
    EXPECT_EQ(label(30101), "Dust 2");
    EXPECT_EQ(shown(1002), (std::vector<std::string>{
                               "Use Layer = layers.0.use", "Mode = layers.0.mode", "Mask = layers.0.mask",
                               "Rotate = layers.0.rotate", "Color Mode = layers.0.color_mode",
                               "Gas Color = layers.0.color_gradient", "Hue Shift = layers.0.hue_shift",
                               "Brightness = layers.0.brightness"}));
    EXPECT_EQ(shown(30101), (std::vector<std::string>{"Use Layer = layers.2.use", "Mode = layers.2.mode",
                                                      "Mask = layers.2.mask", "Rotate = layers.2.rotate",
                                                      "Opacity = layers.2.brightness"}));

    // In words, and the document still says brightness.
    const auto text = describe("clouds.json", {}, folder);
    EXPECT_THAT(text.out, HasSubstr("\n  Dust 2\n"));
    EXPECT_THAT(text.out, HasSubstr("    Opacity: 50 % (0.5)\n"));
    EXPECT_THAT(text.out, ::testing::Not(HasSubstr("Star Brightness: 50")));
    EXPECT_THAT(readFile(folder / "clouds.json"), HasSubstr(R"("brightness": 0.5)"));
}

} // namespace
