#pragma once

#include <host/core/console.h>
#include <host/plugins/module_loader.h>

#include <filesystem>

namespace nightdust::app {

// The host for one run of the program: the built-in shaders registered, every module of the plug-in
// folder loaded through its entry point, the console on stderr when `verbose` (otherwise dropped: stderr
// holds progress, warnings and errors) and message boxes on stdout. Shader instances must be gone before
// the session ends, since their code lives in the modules.
class HostSession {
public:
    // Throws InputError when the folder holds no Nightdust module that loads.
    explicit HostSession(const std::filesystem::path& pluginFolder, bool verbose = false);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

private:
    host::ConsoleSink previousConsole_;
    host::MessageBoxSink previousMessageBox_;
    host::ModuleSet modules_;
};

// The plug-in folder found from the running program's resolved location: `plugins` beside it (the build
// folder), else `../lib/nightdust/plugins` (an installed prefix).
std::filesystem::path defaultPluginFolder();

} // namespace nightdust::app
