#pragma once

#include "host/core/desc_id.h"
#include "host/nodes/settings_container.h"

#include <string>
#include <vector>

namespace host {

// One entry of a description: the parameter's id {id, data type, creator}, its attributes (label,
// range, unit, control, cycle, hidden flag, ...) and its parent group (a one-level id {group, 0, 0}, or
// an empty id at the top level).
struct DescriptionEntry {
    DescID id;
    SettingsContainer attributes;
    DescID parent;
};

// A description as a module's resources declare it, before any instance adds to it.
struct StaticDescription {
    std::string name;
    std::vector<DescriptionEntry> entries;
};

} // namespace host
