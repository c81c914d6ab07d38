// The module as it ships: its folder holds only the module and its res folder, and a host loads it
// from there through its entry point alone (on Windows with nothing of MinGW beside it).
#include "loaded_plugins.h"

#include <host/plugins/plugin_registry.h>
#include <nightdust/parameters.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace portability;

TEST(PluginFolder, HoldsOnlyTheModuleAndItsResources) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(pluginFolder()))
        entries.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    EXPECT_EQ(entries, (std::set<std::string>{host::moduleFileName("Nightdust"), "res/"}));
}

TEST(PluginFolder, TheModuleLoadsThroughItsEntryPointAndRegistersTheShader) {
    const LoadedPlugins& plugins = loadedPlugins();
    EXPECT_TRUE(plugins.errors.empty()) << plugins.errors.front();
    ASSERT_EQ(plugins.modules.size(), 1u);
    const host::PluginRecord* plugin = host::findPlugin(nightdust::SHADER_PLUGIN_ID);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name, "Nightdust");
    EXPECT_EQ(plugin->descriptionName, "XNightdust");
}
