/*
 * Keeps a parameter list in two structures that must agree: a vector holding the entries in order
 * and a map from the full id to a position in that vector. Loading copies the registered entries
 * and rebuilds the map, adding extends both or neither, and lookups go through the map. The
 * single-id filter is separate state that loading, adding and clearing neither consult nor reset,
 * so it takes effect just where checkSingleId is called.
 */
#include "host/resources/description.h"

#include <atomic>
#include <new>

namespace host {

namespace {

// The testing hook: adds left before the failing one (0: off).
std::atomic<Int32> addsBeforeFailure{0};

// A failed exchange reloads the count and tries again, so concurrent adds take separate steps and
// one of them gets the failure. With 2 stored, the first call leaves 1 and returns false, the
// second leaves 0 and returns true.
bool takeInjectedFailure() {
    Int32 left = addsBeforeFailure.load();
    while (left > 0) {
        if (addsBeforeFailure.compare_exchange_weak(left, left - 1))
            return left == 1;
    }
    return false;
}

bool levelMatches(const DescLevel& entry, const DescLevel& filter) {
    return entry.id == filter.id &&
           (entry.dataType == 0 || filter.dataType == 0 || entry.dataType == filter.dataType) &&
           (entry.creator == 0 || filter.creator == 0 || entry.creator == filter.creator);
}

} // namespace

bool Description::loadDescription(Int32 nodeTypeId) {
    std::shared_ptr<const StaticDescription> registered = findRegisteredDescription(nodeTypeId);
    if (!registered)
        return false;
    entries_ = registered->entries;
    rebuildIndex();
    return true;
}

void Description::setSingleDescId(const DescID* id) {
    if (id)
        single_ = *id;
    else
        single_.reset();
}

bool Description::checkSingleId(const DescID& id) const {
    if (!single_)
        return true;
    // A shallower id passes as a prefix: against a filter of depth 2, an id of depth 1 is compared
    // on its first level, while depth 0 or 3 is refused.
    if (id.depth < 1 || id.depth > single_->depth)
        return false;
    for (Int32 i = 0; i < id.depth; ++i)
        if (!levelMatches(id.levels[i], single_->levels[i]))
            return false;
    return true;
}

bool Description::addEntry(const DescID& id, const SettingsContainer& attributes, const DescID& parent) {
    if (takeInjectedFailure())
        return false;
    const Key key = keyOf(id);
    if (index_.count(key) != 0)
        return false;
    try {
        entries_.push_back(DescriptionEntry{id, attributes, parent});
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        index_.emplace(key, entries_.size() - 1);
    } catch (const std::bad_alloc&) {
        // Undoes the append, so a failed add leaves both structures as they were.
        entries_.pop_back();
        return false;
    }
    return true;
}

// The pointer leads into the vector's storage, so it must not be kept across a later add, load or
// clear.
SettingsContainer* Description::parameterForEditing(const DescID& id) {
    auto it = index_.find(keyOf(id));
    return it == index_.end() ? nullptr : &entries_[it->second].attributes;
}

const DescriptionEntry* Description::find(const DescID& id) const {
    auto it = index_.find(keyOf(id));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

void Description::clear() {
    entries_.clear();
    index_.clear();
}

// All three levels go into the key whatever the depth, and 0 is no wildcard here as it is in
// levelMatches.
Description::Key Description::keyOf(const DescID& id) {
    const auto& l = id.levels;
    return Key{id.depth,      l[0].id,      l[0].dataType, l[0].creator,  l[1].id,
               l[1].dataType, l[1].creator, l[2].id,       l[2].dataType, l[2].creator};
}

void Description::rebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.emplace(keyOf(entries_[i].id), i); // a repeated id keeps its first entry
}

SettingsContainer attributesForDataType(Int32 dataType) {
    SettingsContainer attributes;
    attributes.setBool(descattr::HIDE, false);
    switch (dataType) {
    case datatype::GROUP:
        attributes.setInt32(descattr::COLUMNS, 1);
        break;
    case datatype::BUTTON:
    case datatype::NONE:
        break;
    case datatype::REAL:
        attributes.setBool(descattr::ANIMATE, true);
        attributes.setInt32(descattr::UNIT, unit::REAL);
        attributes.setReal(descattr::STEP, 1.0);
        break;
    default:
        attributes.setBool(descattr::ANIMATE, true);
        break;
    }
    return attributes;
}

namespace testing {
void failNthDescriptionAdd(Int32 n) {
    addsBeforeFailure.store(n > 0 ? n : 0);
}
} // namespace testing

} // namespace host
