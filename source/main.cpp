// The module's entry point: start-up, resources, registration and shutdown.

#include "nightdust_shader.h"

#include <nightdust/parameters.h>

#include <host/core/console.h>
#include <host/plugins/module_glue.h>
#include <host/plugins/plugin_registry.h>
#include <host/resources/resources.h>

#include <cstdint>

#if defined(_WIN32)
#define NIGHTDUST_EXPORT __declspec(dllexport)
#else
#define NIGHTDUST_EXPORT __attribute__((visibility("default")))
#endif

namespace nightdust {

inline constexpr Int32 SHADER_NAME_STRING = 20000;
inline constexpr const char* DESCRIPTION_NAME = "XNightdust";
inline constexpr const char* MODULE_IDENTIFIER = "net.nightdust.shader";

namespace {

// Raised by every initialise action, lowered by every end action; the end work runs at 0.
Int32 initCount = 0;
void* moduleRecord = nullptr;
host::Resources resources;

bool registerShader() {
    const std::string name = resources.loaded() ? resources.string(SHADER_NAME_STRING) : std::string();
    return host::registerShaderPlugin(SHADER_PLUGIN_ID, name, 0, &StarShader::allocate, DESCRIPTION_NAME, 0,
                                      resources);
}

bool moduleStart() {
    const bool ok = registerShader();
    if (!ok)
        host::consoleLine("An error occurred in loading the Nightdust plugin.",
                          host::output::STANDARD | host::output::WITH_SOURCE, __FILE_NAME__, __LINE__);
    return ok;
}

void moduleEnd() {}

bool moduleMessage(Int32 id, void* /*data*/) {
    switch (id) {
    case 0:
        return true;
    case 1:
        if (!resources.loaded())
            resources.load(host::glue::moduleFolder(moduleRecord), nullptr);
        if (resources.loaded())
            return true;
        host::consoleLine("Nightdust: failed to load resource file.",
                          host::output::STANDARD | host::output::WITH_SOURCE, __FILE_NAME__, __LINE__);
        return false;
    default:
        return false;
    }
}

Int32 initialise(void* services, void* record) {
    if (++initCount != 1)
        return 1;
    // A refused start sets nothing up, the count included, so a later initialise can try again.
    if (host::glue::takeOverServiceTable(services) < host::API_VERSION || record == nullptr) {
        initCount = 0;
        return -3;
    }
    moduleRecord = record;
    host::glue::registerModule(record, MODULE_IDENTIFIER);
    return 1;
}

Int32 end() {
    // An end without a matching initialise has nothing to end.
    if (initCount <= 0)
        return 1;
    if (--initCount == 0) {
        moduleEnd();
        resources.release();
        host::glue::releaseModule(moduleRecord);
        moduleRecord = nullptr;
    }
    return 1;
}

} // namespace
} // namespace nightdust

extern "C" {

// Globals the host expects every module to export: its service tables once initialised, and the
// delegate it calls while a module waits on the CPU. Nightdust needs neither beyond exporting them.
NIGHTDUST_EXPORT void* g_maxon = nullptr;
NIGHTDUST_EXPORT void* g_CpuYieldDelegate = nullptr;

NIGHTDUST_EXPORT std::int32_t c4d_main(std::int32_t action, void* p1, void* p2, void* p3) {
    using namespace nightdust;
    switch (action) {
    case 1: {
        const Int32 result = initialise(p1, p3);
        if (result == 1 && initCount == 1)
            g_maxon = p1;
        return result;
    }
    case 2:
        return moduleStart() ? 1 : 0;
    case 3: {
        const Int32 result = end();
        if (initCount == 0)
            g_maxon = nullptr;
        return result;
    }
    case 4:
        return 5;
    case 6:
        return moduleMessage(static_cast<Int32>(reinterpret_cast<std::intptr_t>(p1)), p2) ? 1 : -1;
    default:
        return -1;
    }
}

} // extern "C"
