#pragma once

#include <host/plugins/module_loader.h>

#include <filesystem>
#include <string>
#include <vector>

namespace portability {

// The plug-in folder of this build: what we ship, the module and its res folder, in Nightdust/.
std::filesystem::path pluginFolder();

// The modules of the plug-in folder, loaded through their entry points once for the whole program (as
// a host does at its start), with the built-in mask shaders registered beside them.
struct LoadedPlugins {
    host::ModuleSet modules;
    std::vector<std::string> errors;
};
LoadedPlugins& loadedPlugins();

} // namespace portability
