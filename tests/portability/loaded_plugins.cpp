#include "loaded_plugins.h"

#include <host/core/console.h>
#include <host/masks/builtin_shaders.h>

#include <gtest/gtest.h>

#include <memory>

namespace portability {

namespace {

LoadedPlugins* loaded = nullptr;

// Loads before the first test and unloads after the last, with the console quiet: every render end
// writes a line.
class PluginEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        previousSink_ = host::setConsoleSink([](const host::ConsoleLine&) {});
        host::registerBuiltinShaders();
        plugins_ = std::make_unique<LoadedPlugins>();
        plugins_->errors = plugins_->modules.loadFolder(pluginFolder().parent_path());
        loaded = plugins_.get();
    }
    void TearDown() override {
        loaded = nullptr;
        plugins_.reset();
        host::setConsoleSink(previousSink_);
    }

private:
    std::unique_ptr<LoadedPlugins> plugins_;
    host::ConsoleSink previousSink_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

} // namespace

std::filesystem::path pluginFolder() {
    return std::filesystem::path(NIGHTDUST_BINARY_DIR) / "plugins" / "Nightdust";
}

LoadedPlugins& loadedPlugins() {
    return *loaded;
}

} // namespace portability
