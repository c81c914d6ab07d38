#include "module_test_support.h"

#include <host/nodes/document.h>
#include <host/plugins/plugin_registry.h>
#include <host/plugins/shader.h>
#include <host/resources/description.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace moduletest;

// The whole road the host takes: load the plug-in folder, create an instance through the registered
// allocation function, render one sample.
TEST(ModuleLoading, LoadsRegistersAndRendersThroughTheEntryPoint) {
    host::ModuleSet modules;
    const auto errors = modules.loadFolder(builtModule().parent_path().parent_path());
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(modules.size(), 1u);

    const host::PluginRecord* plugin = host::findPlugin(1063226);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name, "Nightdust");

    {
        host::Document document;
        host::Node* material = document.addMaterial();
        std::unique_ptr<host::BaseShader> created = host::allocShader(1063226);
        ASSERT_NE(created, nullptr);
        auto* shader = static_cast<host::BaseShader*>(material->children().append(std::move(created)));
        // A new instance holds its defaults, and initialisation ends with the update message.
        EXPECT_EQ(shader->data().getReal(20204), 1.0);
        EXPECT_EQ(shader->data().getInt32(5014), 3579);
        ASSERT_FALSE(shader->messageLog().empty());
        EXPECT_EQ(shader->messageLog().back(), 7);

        host::RenderInitRecord init;
        init.document = &document;
        ASSERT_EQ(shader->initRender(init), 0);
        host::SampleRecord sample;
        sample.p = {0.25, 0.5, 0.0};
        const host::Color c = shader->sample(sample);
        shader->freeRender();
        EXPECT_GE(c.r, 0.0);
        EXPECT_GE(c.g, 0.0);
        EXPECT_GE(c.b, 0.0);
        // The owning material got the negated material switch.
        EXPECT_FALSE(material->data().getBool(2004, true));
    }

    modules.unloadAll();
    EXPECT_EQ(host::findPlugin(1063226), nullptr);
    host::Description description;
    EXPECT_FALSE(description.loadDescription(1063226)); // the module's description went with it
}

TEST(ModuleLoading, AFailingModuleIsReportedAndSkipped) {
    const auto folder = std::filesystem::temp_directory_path() / "nightdust-module-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Broken");
    std::filesystem::create_directories(folder / "Bare");
    // Not a library at all, and the real module without its res folder.
    std::ofstream(folder / "Broken" / host::moduleFileName("Broken")) << "not a module";
    std::filesystem::copy_file(builtModule(), folder / "Bare" / host::moduleFileName("Nightdust"));

    ConsoleCapture console;
    host::ModuleSet modules;
    const auto errors = modules.loadFolder(folder);
    EXPECT_EQ(modules.size(), 0u);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Bare"), std::string::npos);
    EXPECT_NE(errors[0].find("resources"), std::string::npos);
    EXPECT_NE(errors[1].find("Broken"), std::string::npos);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "Nightdust: failed to load resource file.");
    EXPECT_EQ(host::findPlugin(1063226), nullptr);
    std::filesystem::remove_all(folder);
}
