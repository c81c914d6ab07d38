#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/plugins/shader.h"

#include <string>
#include <vector>

namespace host {

class Resources;

// The host's API version: what action 1 of a module's entry point reports and what registrations name.
inline constexpr Int32 API_VERSION = 2026000;

namespace plugintype {
inline constexpr Int32 SHADER = 1;
} // namespace plugintype

struct PluginRecord {
    Int32 type = plugintype::SHADER;
    Int32 id = 0;
    std::string name;
    Int32 info = 0;
    ShaderAllocator allocate = nullptr;
    std::string descriptionName;
    Int32 diskLevel = 0;
    Int32 apiVersion = API_VERSION;
};

// Registers a plug-in; false when its id is taken or the registration is refused.
HOST_API bool registerPlugin(const PluginRecord& record);
HOST_API const PluginRecord* findPlugin(Int32 id);
HOST_API std::vector<PluginRecord> registeredPlugins();
HOST_API void unregisterPlugin(Int32 id);

// Registers the description `name` of a module's resources for the node type `id`, so that the
// description requests of nodes of that type can load it. False when the resources lack it.
HOST_API bool registerDescription(Int32 id, const std::string& name, const Resources& resources);

// What a module calls to register a shader plug-in: the description first (when the name is not
// empty) under the same id, then the plug-in itself as type SHADER with API_VERSION.
HOST_API bool registerShaderPlugin(Int32 id, const std::string& name, Int32 info, ShaderAllocator allocate,
                                   const std::string& descriptionName, Int32 diskLevel,
                                   const Resources& resources);

namespace testing {
// Makes every plug-in registration fail while set.
HOST_API void refuseRegistrations(bool refuse);
} // namespace testing

} // namespace host
