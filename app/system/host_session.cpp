#include "app/system/host_session.h"

#include "app/system/app_errors.h"
#include "app/system/message_text.h"
#include "app/system/output_stream.h"

#include <host/masks/builtin_shaders.h>
#include <host/plugins/plugin_registry.h>
#include <nightdust/parameters.h>

#include <cstdio>
#include <new>
#include <system_error>

namespace nightdust::app {

namespace {

void printConsoleLine(const std::string& text) noexcept {
    try {
        std::fprintf(stderr, "%s\n", printableText(text).c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

} // namespace

HostSession::HostSession(const std::filesystem::path& pluginFolder, bool verbose) {
    // Console lines may quote file names (a module that did not load): shown, never obeyed. The sink is
    // called from the plug-in's code, where nothing may be thrown.
    previousConsole_ = host::setConsoleSink([verbose](const host::ConsoleLine& line) noexcept {
        if (!verbose)
            return;
        try {
            std::fprintf(stderr, "%s\n", printableText(line.text).c_str());
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "%s\n", line.text.c_str());
        }
        std::fflush(stderr);
    });
    // A failed write is remembered by the stream and fails the command at its end.
    previousMessageBox_ = host::setMessageBoxSink([](const host::MessageBoxText& box) {
        writeOutput(box.text);
        writeOutput("\n");
        flushOutput();
    });
    if (!host::registerBuiltinShaders())
        throw InputError("the host could not register its built-in shaders");
    // A module that did not load is a warning, shown with or without --verbose.
    for (const std::string& error : modules_.loadFolder(pluginFolder))
        printConsoleLine("warning: " + error);
    if (!host::findPlugin(SHADER_PLUGIN_ID))
        throw InputError(pluginFolder.string() + ": no Nightdust plug-in loaded from this folder (expected " +
                         host::moduleFileName("Nightdust") +
                         " with its res folder; --plugins DIR names another)");
}

HostSession::~HostSession() {
    modules_.unloadAll();
    host::setMessageBoxSink(previousMessageBox_);
    host::setConsoleSink(previousConsole_);
}

std::filesystem::path defaultPluginFolder() {
    // Beside the program in a build, below lib/nightdust/ where it is installed (CMake's layout).
    constexpr const char* FOLDER = "plugins";
    std::error_code ec;
    // The link names the program itself, whatever links or copies led to it.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return FOLDER;
    const std::filesystem::path beside = program.parent_path() / FOLDER;
    if (std::filesystem::is_directory(beside, ec))
        return beside;
    const std::filesystem::path installed =
        program.parent_path().parent_path() / "lib" / "nightdust" / FOLDER;
    if (std::filesystem::is_directory(installed, ec))
        return installed;
    return beside;
}

} // namespace nightdust::app
