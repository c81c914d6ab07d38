/*
 * Stores parameter values of mixed types by id and converts between them on reading. Each Value
 * owns its content, so copying one clones custom data and nested containers, and no two containers
 * share them. The typed setters wrap their argument in a Value and pass it to set(), while the
 * typed getters go through find() and return the fallback or null when the stored type does not
 * suit. Links are stored as bare ids and looked up among the live nodes at each getLink call.
 */
#include "host/nodes/settings_container.h"

#include "host/nodes/node.h"

#include <cmath>
#include <limits>
#include <utility>

namespace host {

Value::Value(const CustomData& v) : v_(v.clone()) {}
Value::Value(const SettingsContainer& v) : v_(std::make_unique<SettingsContainer>(v)) {}
// Defined here because destroying the variant may delete a SettingsContainer, which is still an
// incomplete type where the header declares Value.
Value::~Value() = default;

// The variant holds unique_ptr alternatives and so cannot be copied directly; it starts as a plain
// bool, which the assignment then replaces.
Value::Value(const Value& other) : v_(false) {
    *this = other;
}

Value& Value::operator=(const Value& other) {
    if (this == &other)
        return *this;
    // A new value type needs a case both here and in operator==. Without one here, the assignment
    // would silently keep the old content.
    switch (other.type()) {
    case ValueType::CustomData:
        // The clone is complete before the old content is released, so an exception while cloning
        // leaves this value as it was.
        v_ = other.asCustomData().clone();
        break;
    case ValueType::Container:
        v_ = std::make_unique<SettingsContainer>(other.asContainer());
        break;
    case ValueType::Bool:
        v_ = other.asBool();
        break;
    case ValueType::Int32:
        v_ = other.asInt32();
        break;
    case ValueType::Real:
        v_ = other.asReal();
        break;
    case ValueType::Color:
        v_ = other.asColor();
        break;
    case ValueType::Link:
        v_ = other.asLink();
        break;
    case ValueType::String:
        v_ = other.asString();
        break;
    }
    return *this;
}

bool operator==(const Value& a, const Value& b) {
    // No conversion happens here: an integer 1 and a real 1.0 are unequal, although getReal reads
    // both as 1.0.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case ValueType::Bool:
        return a.asBool() == b.asBool();
    case ValueType::Int32:
        return a.asInt32() == b.asInt32();
    case ValueType::Real:
        // Plain floating-point comparison, so a NaN makes a value, and any container holding it,
        // unequal to its own copy.
        return a.asReal() == b.asReal();
    case ValueType::Color:
        return a.asColor() == b.asColor();
    case ValueType::Link:
        return a.asLink() == b.asLink();
    case ValueType::CustomData:
        return a.asCustomData().equals(b.asCustomData());
    case ValueType::String:
        return a.asString() == b.asString();
    case ValueType::Container:
        return a.asContainer() == b.asContainer();
    }
    return false;
}

// The pointer refers into the map. Adding or removing other ids leaves it valid, but removing this
// id makes it dangle.
const Value* SettingsContainer::find(Int32 id) const {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : &it->second;
}

bool SettingsContainer::getBool(Int32 id, bool fallback) const {
    const Value* v = find(id);
    if (!v)
        return fallback;
    switch (v->type()) {
    case ValueType::Bool:
        return v->asBool();
    case ValueType::Int32:
        return v->asInt32() != 0;
    case ValueType::Real:
        // A stored 0.5 reads as true here, while getInt32 truncates it to 0. NaN also reads as
        // true, because it compares unequal to zero.
        return v->asReal() != 0.0;
    default:
        return fallback;
    }
}

Int32 SettingsContainer::getInt32(Int32 id, Int32 fallback) const {
    const Value* v = find(id);
    if (!v)
        return fallback;
    switch (v->type()) {
    case ValueType::Int32:
        return v->asInt32();
    case ValueType::Bool:
        return v->asBool() ? 1 : 0;
    case ValueType::Real: {
        // Truncation toward zero, saturating at the int32 limits; NaN has no integer value.
        const double r = v->asReal();
        // Tested first because NaN fails both range comparisons below and would reach the cast,
        // which is undefined for it.
        if (std::isnan(r))
            return fallback;
        // The limits are checked before the cast because converting an out-of-range double is
        // undefined. For example, 3e9 gives 2147483647, -3e9 gives -2147483648, and -2.7 passes
        // both checks and becomes -2.
        if (r >= 2147483647.0)
            return std::numeric_limits<Int32>::max();
        if (r <= -2147483648.0)
            return std::numeric_limits<Int32>::min();
        return static_cast<Int32>(r);
    }
    default:
        return fallback;
    }
}

double SettingsContainer::getReal(Int32 id, double fallback) const {
    const Value* v = find(id);
    if (!v)
        return fallback;
    switch (v->type()) {
    case ValueType::Real:
        return v->asReal();
    case ValueType::Int32:
        // Exact for every stored integer, since a double represents all 32-bit values.
        return static_cast<double>(v->asInt32());
    case ValueType::Bool:
        return v->asBool() ? 1.0 : 0.0;
    default:
        return fallback;
    }
}

Color SettingsContainer::getColor(Int32 id, Color fallback) const {
    const Value* v = find(id);
    return v && v->type() == ValueType::Color ? v->asColor() : fallback;
}

std::string SettingsContainer::getString(Int32 id, const std::string& fallback) const {
    const Value* v = find(id);
    return v && v->type() == ValueType::String ? v->asString() : fallback;
}

// A missing entry, an entry of another type and a stored empty link all come back as uid 0; use
// find() to tell them apart.
Link SettingsContainer::getRawLink(Int32 id) const {
    const Value* v = find(id);
    return v && v->type() == ValueType::Link ? v->asLink() : Link{};
}

Node* SettingsContainer::getLink(Int32 id, const Document* document, Int32 typeFilter) const {
    const Link link = getRawLink(id);
    // Uid 0 is answered at once, without taking the lock on the table of live nodes.
    return link.uid == 0 ? nullptr : resolveLink(link, document, typeFilter);
}

const CustomData* SettingsContainer::getCustomData(Int32 id, Int32 customDataType) const {
    const Value* v = find(id);
    if (!v || v->type() != ValueType::CustomData)
        return nullptr;
    const CustomData& data = v->asCustomData();
    // The type id must match as well, so that the caller can downcast the result to the class it
    // asked for.
    return data.customDataType() == customDataType ? &data : nullptr;
}

CustomData* SettingsContainer::getCustomDataForEditing(Int32 id, Int32 customDataType) {
    // Casting const away is allowed because this container is itself non-const. Edits change the
    // stored object in place; replacing or removing the entry invalidates the pointer.
    return const_cast<CustomData*>(std::as_const(*this).getCustomData(id, customDataType));
}

const SettingsContainer* SettingsContainer::getContainer(Int32 id) const {
    const Value* v = find(id);
    return v && v->type() == ValueType::Container ? &v->asContainer() : nullptr;
}

SettingsContainer* SettingsContainer::getContainerForEditing(Int32 id) {
    return const_cast<SettingsContainer*>(std::as_const(*this).getContainer(id));
}

void SettingsContainer::set(Int32 id, Value value) {
    auto it = values_.find(id);
    // Value has no default constructor, which rules out operator[]. An existing entry is
    // overwritten even when the new value has another type.
    if (it == values_.end())
        values_.emplace(id, std::move(value));
    else
        it->second = std::move(value);
}

void SettingsContainer::setBool(Int32 id, bool value) {
    set(id, Value(value));
}
void SettingsContainer::setInt32(Int32 id, Int32 value) {
    set(id, Value(value));
}
void SettingsContainer::setReal(Int32 id, double value) {
    set(id, Value(value));
}
void SettingsContainer::setColor(Int32 id, Color value) {
    set(id, Value(value));
}
void SettingsContainer::setString(Int32 id, std::string value) {
    set(id, Value(std::move(value)));
}
// A null node stores an empty link rather than removing the entry, so contains() still answers
// true.
void SettingsContainer::setLink(Int32 id, const Node* node) {
    set(id, Value(Link{node ? node->uid() : 0}));
}
void SettingsContainer::setEmptyLink(Int32 id) {
    set(id, Value(Link{}));
}
void SettingsContainer::setCustomData(Int32 id, const CustomData& value) {
    set(id, Value(value));
}
// The copy is made before the map changes, so even this container may be passed: it then holds a
// snapshot of its earlier state.
void SettingsContainer::setContainer(Int32 id, const SettingsContainer& value) {
    set(id, Value(value));
}

// Answers false when the id held nothing.
bool SettingsContainer::remove(Int32 id) {
    return values_.erase(id) != 0;
}

} // namespace host
