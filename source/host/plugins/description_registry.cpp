#include "host/plugins/plugin_registry.h"
#include "host/resources/description.h"
#include "host/resources/resources.h"

#include <map>
#include <mutex>
#include <new>

namespace host {

namespace {

// Static descriptions by node type id. Shared pointers let a description request copy one while a
// module unregisters it.
struct DescriptionRegistry {
    std::mutex mutex;
    std::map<Int32, std::shared_ptr<const StaticDescription>> byType;
};

DescriptionRegistry& descriptionRegistry() {
    static DescriptionRegistry* r = new DescriptionRegistry; // modules may unregister during exit
    return *r;
}

} // namespace

// A later registration for the same type replaces the earlier one, so a module loaded again brings
// its current resources.
bool registerDescription(Int32 id, const std::string& name, const Resources& resources) {
    const StaticDescription* description = resources.description(name);
    if (!description)
        return false;
    try {
        auto copy = std::make_shared<const StaticDescription>(*description);
        DescriptionRegistry& r = descriptionRegistry();
        std::lock_guard lock(r.mutex);
        r.byType[id] = std::move(copy);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::shared_ptr<const StaticDescription> findRegisteredDescription(Int32 nodeTypeId) {
    DescriptionRegistry& r = descriptionRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(nodeTypeId);
    return it == r.byType.end() ? nullptr : it->second;
}

void unregisterDescription(Int32 nodeTypeId) {
    DescriptionRegistry& r = descriptionRegistry();
    std::lock_guard lock(r.mutex);
    r.byType.erase(nodeTypeId);
}

} // namespace host
