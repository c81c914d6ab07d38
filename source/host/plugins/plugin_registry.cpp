/*
 * Keeps one process-wide map from plug-in id to record, guarded by a mutex while it is searched or
 * changed. Shader registrations enter through registerShaderPlugin, shader allocation looks them
 * up with findPlugin, and the module loader compares registeredPlugins snapshots to learn which
 * ids to pass to unregisterPlugin. Descriptions are registered separately under the same id.
 */
#include "host/plugins/plugin_registry.h"

#include "host/resources/description.h"

#include <atomic>
#include <map>
#include <mutex>

namespace host {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<Int32, PluginRecord> plugins;
};

Registry& registry() {
    static Registry* r = new Registry; // modules may unregister during static destruction
    return *r;
}

std::atomic<bool> refusing{false};

} // namespace

bool registerPlugin(const PluginRecord& record) {
    // Id 0 is PluginRecord's default, so a record whose id was not set is refused.
    if (refusing.load() || record.id == 0)
        return false;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // emplace leaves an existing entry alone: a second registration of id 7 answers false and the
    // first record stays.
    return r.plugins.emplace(record.id, record).second;
}

const PluginRecord* findPlugin(Int32 id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.plugins.find(id);
    return it == r.plugins.end() ? nullptr : &it->second; // map nodes stay put until unregistered
}

std::vector<PluginRecord> registeredPlugins() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Copies, in ascending id order, let callers unregister plug-ins while looping over the
    // result.
    std::vector<PluginRecord> out;
    for (const auto& [id, record] : r.plugins)
        out.push_back(record);
    return out;
}

void unregisterPlugin(Int32 id) {
    {
        // The inner block releases the mutex before unregisterDescription is called.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.plugins.erase(id);
    }
    // The description came from the module's resources: a module loaded again registers it anew.
    unregisterDescription(id);
}

bool registerShaderPlugin(Int32 id, const std::string& name, Int32 info, ShaderAllocator allocate,
                          const std::string& descriptionName, Int32 diskLevel, const Resources& resources) {
    if (!descriptionName.empty() && !registerDescription(id, descriptionName, resources))
        return false;
    PluginRecord record;
    record.type = plugintype::SHADER;
    record.id = id;
    record.name = name;
    record.info = info;
    record.allocate = allocate;
    record.descriptionName = descriptionName;
    record.diskLevel = diskLevel;
    record.apiVersion = API_VERSION;
    return registerPlugin(record);
}

namespace testing {
void refuseRegistrations(bool refuse) {
    refusing.store(refuse);
}
} // namespace testing

} // namespace host
