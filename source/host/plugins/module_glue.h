#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"

#include <filesystem>
#include <string>

namespace host {

// What the host hands a module's entry point at action 1: p1 points to the service table, p3 to the
// module record.
struct ServiceTable {
    Int32 apiVersion = 0;
};

struct ModuleRecord {
    std::filesystem::path folder; // the folder that holds the module file (and its res/)
    std::string identifier;       // set while the module is registered with the core framework
    bool registered = false;
};

// The module side of the entry point, as a module's start-up code calls it.
namespace glue {
// Takes over the host's service tables; answers the host's API version (0 when there are none).
HOST_API Int32 takeOverServiceTable(const void* serviceTable);
// Registers the module with the host's core framework under its identifier.
HOST_API bool registerModule(void* moduleRecord, const char* identifier);
HOST_API void releaseModule(void* moduleRecord);
// The module's folder, from its record (empty when there is none).
HOST_API std::filesystem::path moduleFolder(const void* moduleRecord);
} // namespace glue

} // namespace host
