#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/plugins/module_glue.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Entry point every module exports as `c4d_main`.
using ModuleEntryPoint = Int32 (*)(Int32 action, void* p1, void* p2, void* p3);

namespace moduleaction {
inline constexpr Int32 INIT = 1;
inline constexpr Int32 START = 2;
inline constexpr Int32 END = 3;
inline constexpr Int32 QUERY = 4;
inline constexpr Int32 MESSAGE = 6;
} // namespace moduleaction

namespace modulemessage {
inline constexpr Int32 LOAD_RESOURCES = 1;
} // namespace modulemessage

// The file name of a module on this platform.
HOST_API std::string moduleFileName(const std::string& baseName);

// The modules the host has loaded, driven through their entry points the way the host application
// does: at load action 1 (service table and module record), action 6 with message 1 (resources),
// action 2 (start); at unload action 3, then the library is closed. A module that fails a step is
// reported and skipped; the others still load.
class HOST_API ModuleSet {
public:
    ModuleSet();
    ~ModuleSet(); // unloads every module, last loaded first
    ModuleSet(const ModuleSet&) = delete;
    ModuleSet& operator=(const ModuleSet&) = delete;

    // Loads one module file. On failure answers false and sets `error` to one line naming the file.
    bool load(const std::filesystem::path& moduleFile, std::string* error);
    // Loads every module in a plug-in folder: module files in it and in its sub-folders. Answers one
    // error line per module that failed.
    std::vector<std::string> loadFolder(const std::filesystem::path& pluginFolder);
    void unloadAll();

    std::size_t size() const { return modules_.size(); }

private:
    struct Module;
    std::vector<std::unique_ptr<Module>> modules_;
    ServiceTable services_;
};

} // namespace host
