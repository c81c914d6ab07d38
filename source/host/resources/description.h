#pragma once

#include "host/core/desc_id.h"
#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/nodes/settings_container.h"
#include "host/resources/description_attributes.h"
#include "host/resources/description_entry.h"

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace host {

// The description the host builds for one node's attribute panel: ordered entries, starting from the
// static description registered for the node's type, to which the node's plug-in may add.
class HOST_API Description {
public:
    Description() = default;

    // Replaces the entries with the static description registered for the node type; false (entries
    // unchanged) when that type has none.
    bool loadDescription(Int32 nodeTypeId);

    // The single-parameter filter: when set, the host asks only for the entries that are part of it.
    void setSingleDescId(const DescID* id);
    const DescID* singleDescId() const { return single_ ? &*single_ : nullptr; }
    // True when there is no filter, or when the id is part of it (a data type or creator of 0 on
    // either side matches any).
    bool checkSingleId(const DescID& id) const;

    // Appends an entry. False when an entry with the same id exists already, or when the testing hook
    // makes this add fail.
    bool addEntry(const DescID& id, const SettingsContainer& attributes, const DescID& parent);

    // The attributes of the entry with exactly this id, or null.
    SettingsContainer* parameterForEditing(const DescID& id);
    const DescriptionEntry* find(const DescID& id) const;

    const std::vector<DescriptionEntry>& entries() const { return entries_; }
    void clear();

private:
    using Key = std::tuple<Int32, Int32, Int32, Int32, Int32, Int32, Int32, Int32, Int32, Int32>;
    static Key keyOf(const DescID& id);
    void rebuildIndex();

    std::vector<DescriptionEntry> entries_;
    std::map<Key, std::size_t> index_;
    std::optional<DescID> single_;
};

// An attribute container holding the host's defaults for a data type: shown, value parameters
// animatable, reals as plain numbers with a step of 1, groups in one column.
HOST_API SettingsContainer attributesForDataType(Int32 dataType);

// The static description registered for a node type (registerDescription in plugin_registry.h), or
// null.
HOST_API std::shared_ptr<const StaticDescription> findRegisteredDescription(Int32 nodeTypeId);
HOST_API void unregisterDescription(Int32 nodeTypeId);

namespace testing {
// Makes the n-th Description::addEntry call from now on fail (counted over all descriptions); 0 turns
// the hook off. The hook turns itself off after the failure.
HOST_API void failNthDescriptionAdd(Int32 n);
} // namespace testing

} // namespace host
