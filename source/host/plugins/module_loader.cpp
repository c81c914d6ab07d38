/*
 * Drives modules from load to unload through their one exported entry point. load opens the
 * library, finds c4d_main, runs INIT, the resource message and START in that order, and keeps the
 * module in modules_ only if all three answer 1. loadFolder collects module files and passes them
 * to load in sorted order. Plug-ins a module adds land in the shared registry, so load compares
 * the registry before and after START to know what to take back at unload.
 */
#include "host/plugins/module_loader.h"

#include "host/plugins/plugin_registry.h"

#include <algorithm>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)
using LibraryHandle = HMODULE;
LibraryHandle openLibrary(const std::filesystem::path& file, std::string& error) {
    HMODULE handle = LoadLibraryW(file.wstring().c_str());
    if (!handle)
        error = "cannot load the library (error " + std::to_string(GetLastError()) + ")";
    return handle;
}
void* findSymbol(LibraryHandle handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(handle, name));
}
void closeLibrary(LibraryHandle handle) {
    FreeLibrary(handle);
}
#else
using LibraryHandle = void*;
LibraryHandle openLibrary(const std::filesystem::path& file, std::string& error) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // one module's symbols from satisfying another's.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "cannot load the library";
    }
    return handle;
}
void* findSymbol(LibraryHandle handle, const char* name) {
    return dlsym(handle, name);
}
void closeLibrary(LibraryHandle handle) {
    dlclose(handle);
}
#endif

std::set<Int32> pluginIds() {
    std::set<Int32> ids;
    for (const PluginRecord& record : registeredPlugins())
        ids.insert(record.id);
    return ids;
}

} // namespace

std::string moduleFileName(const std::string& baseName) {
#if defined(_WIN32)
    return baseName + ".xdl64";
#elif defined(__APPLE__)
    return baseName + "R2026.xlib";
#else
    return baseName + ".xso64";
#endif
}

// Has no destructor that closes the library, so code that drops an opened Module must call
// closeLibrary itself.
struct ModuleSet::Module {
    std::filesystem::path file;
    LibraryHandle handle = nullptr;
    ModuleEntryPoint entry = nullptr;
    ModuleRecord record;
    std::vector<Int32> plugins; // what the module registered, taken back before the library closes
};

ModuleSet::ModuleSet() {
    services_.apiVersion = API_VERSION;
}

ModuleSet::~ModuleSet() {
    unloadAll();
}

bool ModuleSet::load(const std::filesystem::path& moduleFile, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = moduleFile.string() + ": " + what;
        return false;
    };

    auto module = std::make_unique<Module>();
    module->file = moduleFile;
    module->record.folder = moduleFile.parent_path();

    std::string openError;
    module->handle = openLibrary(moduleFile, openError);
    if (!module->handle)
        return fail(openError);
    module->entry = reinterpret_cast<ModuleEntryPoint>(findSymbol(module->handle, "c4d_main"));
    if (!module->entry) {
        closeLibrary(module->handle);
        return fail("the module has no entry point c4d_main");
    }

    // The Module sits on the heap and only its unique_ptr moves, so the record address given at
    // INIT is still the one passed at END.
    void* record = &module->record;
    // A module that refuses INIT gets no END call; its library is just closed.
    if (Int32 result = module->entry(moduleaction::INIT, &services_, nullptr, record); result != 1) {
        closeLibrary(module->handle);
        return fail("the module refused to initialise (answer " + std::to_string(result) + ")");
    }
    // From here on the module is initialised: every failure ends it before the library closes.
    auto endAndClose = [&](const std::string& what) {
        module->entry(moduleaction::END, nullptr, nullptr, record);
        // Plug-ins leave the registry before the library closes, because their allocate pointers
        // may lead into its code.
        for (Int32 id : module->plugins)
            unregisterPlugin(id);
        closeLibrary(module->handle);
        return fail(what);
    };
    const auto message = reinterpret_cast<void*>(static_cast<std::intptr_t>(modulemessage::LOAD_RESOURCES));
    if (module->entry(moduleaction::MESSAGE, message, nullptr, record) != 1)
        return endAndClose("the module could not load its resources");

    // With ids 5 and 9 before START and 5, 7 and 9 after it, only 7 is recorded as this module's.
    // The comparison comes before the test of started, so a failed START also has its
    // registrations undone.
    const std::set<Int32> before = pluginIds();
    const Int32 started = module->entry(moduleaction::START, nullptr, nullptr, record);
    for (Int32 id : pluginIds())
        if (!before.count(id))
            module->plugins.push_back(id);
    if (started != 1)
        return endAndClose("the module failed to start");

    modules_.push_back(std::move(module));
    return true;
}

std::vector<std::string> ModuleSet::loadFolder(const std::filesystem::path& pluginFolder) {
    std::vector<std::string> errors;
    std::error_code ec;
    if (!std::filesystem::is_directory(pluginFolder, ec)) {
        errors.push_back(pluginFolder.string() + ": no such plug-in folder");
        return errors;
    }
    // An empty base name leaves just the platform's ending, such as .xso64; the size test below
    // rejects a file whose whole name is that ending.
    const std::string suffix = moduleFileName("");
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(pluginFolder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Entries directly in the folder have depth 0 and those in its sub-folders depth 1;
        // anything deeper is skipped.
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end()); // the same order on every run
    for (const auto& file : files) {
        std::string error;
        if (!load(file, &error))
            errors.push_back(error);
    }
    return errors;
}

void ModuleSet::unloadAll() {
    while (!modules_.empty()) {
        // Each pass takes the last module out of modules_, so a second call, such as the
        // destructor's after an explicit unloadAll, finds nothing to do.
        std::unique_ptr<Module> module = std::move(modules_.back());
        modules_.pop_back();
        module->entry(moduleaction::END, nullptr, nullptr, &module->record);
        for (Int32 id : module->plugins)
            unregisterPlugin(id);
        closeLibrary(module->handle);
    }
}

} // namespace host
