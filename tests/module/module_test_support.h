/*
 * Helpers for the module tests: they locate the built library, open it for direct entry point
 * calls, and collect console lines. Both classes undo their effect on destruction, so scope
 * decides how long a capture or an open library lasts.
 */
#pragma once

#include <host/core/console.h>
#include <host/plugins/module_loader.h>

#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace moduletest {

inline std::filesystem::path builtModule() {
    return std::filesystem::path(NIGHTDUST_BINARY_DIR) / "plugins" / "Nightdust" /
           host::moduleFileName("Nightdust");
}

// Captures the host console while alive.
class ConsoleCapture {
public:
    ConsoleCapture() {
        // The sink holds this object's address, so the capture must not move. Nested captures must
        // end in reverse order to restore the right sink.
        previous_ = host::setConsoleSink([this](const host::ConsoleLine& line) { lines.push_back(line); });
    }
    ~ConsoleCapture() { host::setConsoleSink(previous_); }
    std::vector<host::ConsoleLine> lines;

private:
    host::ConsoleSink previous_;
};

// The module opened directly, to drive its entry point action by action.
class OpenedModule {
public:
    explicit OpenedModule(const std::filesystem::path& file) {
        // RTLD_NOW makes unresolved symbols fail here, not in the middle of a test.
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            entry = reinterpret_cast<host::ModuleEntryPoint>(dlsym(handle_, "c4d_main"));
    }
    ~OpenedModule() {
        if (handle_)
            dlclose(handle_);
    }
    // A copy would close the same handle twice.
    OpenedModule(const OpenedModule&) = delete;
    OpenedModule& operator=(const OpenedModule&) = delete;

    host::Int32 operator()(host::Int32 action, void* p1 = nullptr, void* p2 = nullptr,
                           void* p3 = nullptr) const {
        // Needs a non-null entry, which callers check first.
        return entry(action, p1, p2, p3);
    }
    host::ModuleEntryPoint entry = nullptr;

private:
    void* handle_ = nullptr;
};

inline void* messageId(host::Int32 id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

} // namespace moduletest
