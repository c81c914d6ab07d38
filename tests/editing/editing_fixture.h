#pragma once

#include "nightdust_ids.h"
#include "nightdust_shader.h"

#include <host/core/console.h>
#include <host/nodes/document.h>
#include <host/nodes/node.h>
#include <host/plugins/plugin_registry.h>
#include <host/plugins/shader.h>
#include <host/resources/description.h>
#include <host/resources/resources.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nightdust::editing_tests {

// The node type the tests register the static description under.
inline constexpr Int32 SHADER_TYPE = SHADER_PLUGIN_ID;

// A new Nightdust instance in a material of a document, its static description registered from the
// project's res folder, and the console and message box captured.
class EditingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static host::Resources resources;
        std::string error;
        ASSERT_TRUE(resources.load(NIGHTDUST_SOURCE_DIR, &error)) << error;
        ASSERT_TRUE(host::registerDescription(SHADER_TYPE, "XNightdust", resources));
    }

    void SetUp() override {
        material = document.addMaterial();
        shader = appendShader(*material);
        previousConsole =
            host::setConsoleSink([this](const host::ConsoleLine& line) { console.push_back(line); });
        previousMessageBox =
            host::setMessageBoxSink([this](const host::MessageBoxText& box) { messageBoxes.push_back(box); });
    }

    void TearDown() override {
        host::setConsoleSink(previousConsole);
        host::setMessageBoxSink(previousMessageBox);
    }

    // A new instance with its defaults, as the last child of `owner`.
    static host::BaseShader* appendShader(host::Node& owner) {
        auto node = std::make_unique<host::BaseShader>(SHADER_TYPE, std::make_unique<StarShader>());
        node->shaderData()->initDefaults(node.get());
        node->clearMessageLog();
        return static_cast<host::BaseShader*>(owner.children().append(std::move(node)));
    }

    SettingsContainer& data() { return shader->data(); }
    StarShader& star() { return *static_cast<StarShader*>(shader->shaderData()); }

    // One description request as the host makes it.
    bool describe(host::Description& description, Int32& flags, const DescID* filter = nullptr) {
        description.setSingleDescId(filter);
        return star().buildDescription(shader, &description, flags);
    }
    host::Description describe() {
        host::Description description;
        Int32 flags = 0;
        describe(description, flags);
        return description;
    }

    bool press(Int32 button) {
        host::DescriptionCommand command{DescID::oneLevel(button)};
        return shader->sendMessage(host::msg::DESCRIPTION_COMMAND, &command);
    }

    // The entries a request added to the static description.
    static std::vector<host::DescriptionEntry> addedEntries(const host::Description& description) {
        const std::size_t staticSize = host::findRegisteredDescription(SHADER_TYPE)->entries.size();
        return {description.entries().begin() + static_cast<std::ptrdiff_t>(staticSize),
                description.entries().end()};
    }

    host::Document document;
    host::Node* material = nullptr;
    host::BaseShader* shader = nullptr;
    std::vector<host::ConsoleLine> console;
    std::vector<host::MessageBoxText> messageBoxes;

private:
    host::ConsoleSink previousConsole;
    host::MessageBoxSink previousMessageBox;
};

} // namespace nightdust::editing_tests
