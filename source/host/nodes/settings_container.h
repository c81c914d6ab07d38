#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/nodes/custom_data.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace host {

class Node;
class Document;
class SettingsContainer;

// A link to another host object, by the object's process-wide unique id (0: no link). It resolves to
// the object only while the object is alive and lies in the document the link is resolved in.
struct Link {
    UInt64 uid = 0;
    friend bool operator==(const Link&, const Link&) = default;
};

enum class ValueType { Bool, Int32, Real, Color, Link, CustomData, String, Container };

// One stored value. Custom data and sub-containers are deep-copied with the value.
class HOST_API Value {
public:
    Value(bool v) : v_(v) {}
    Value(Int32 v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(Color v) : v_(v) {}
    Value(Link v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(const CustomData& v);
    Value(const SettingsContainer& v);

    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value();

    ValueType type() const { return static_cast<ValueType>(v_.index()); }

    bool isBool() const { return type() == ValueType::Bool; }
    bool asBool() const { return std::get<bool>(v_); }
    Int32 asInt32() const { return std::get<Int32>(v_); }
    double asReal() const { return std::get<double>(v_); }
    Color asColor() const { return std::get<Color>(v_); }
    Link asLink() const { return std::get<Link>(v_); }
    const CustomData& asCustomData() const { return *std::get<std::unique_ptr<CustomData>>(v_); }
    CustomData& asCustomData() { return *std::get<std::unique_ptr<CustomData>>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    const SettingsContainer& asContainer() const { return *std::get<std::unique_ptr<SettingsContainer>>(v_); }
    SettingsContainer& asContainer() { return *std::get<std::unique_ptr<SettingsContainer>>(v_); }

    friend HOST_API bool operator==(const Value& a, const Value& b);

private:
    std::variant<bool, Int32, double, Color, Link, std::unique_ptr<CustomData>, std::string,
                 std::unique_ptr<SettingsContainer>>
        v_;
};

// The host's typed map from a 32-bit parameter id to a value: a shader instance's parameters, a
// description entry's attributes, a cycle's labels. Reads take a fallback that is returned when the id
// holds nothing or a value that cannot be read as the asked type.
class HOST_API SettingsContainer {
public:
    SettingsContainer() = default;
    explicit SettingsContainer(Int32 containerId) : id_(containerId) {}

    Int32 id() const { return id_; }
    void setId(Int32 containerId) { id_ = containerId; }

    // Bool: a stored bool, or a stored integer or real read as "not zero".
    bool getBool(Int32 id, bool fallback = false) const;
    // Int32: a stored integer; a stored bool as 0 or 1; a stored real truncated toward zero, saturating
    // at the int32 limits, NaN giving the fallback.
    Int32 getInt32(Int32 id, Int32 fallback = 0) const;
    // Real: a stored real, or a stored integer or bool converted.
    double getReal(Int32 id, double fallback = 0.0) const;
    Color getColor(Int32 id, Color fallback = {}) const;
    std::string getString(Int32 id, const std::string& fallback = {}) const;
    // The link resolved in a document; none when empty, when the object is gone, when it lies in
    // another document, or when typeFilter is not 0 and the object's type id differs.
    Node* getLink(Int32 id, const Document* document, Int32 typeFilter = 0) const;
    Link getRawLink(Int32 id) const;
    // The stored custom data of the given type, or null.
    const CustomData* getCustomData(Int32 id, Int32 customDataType) const;
    CustomData* getCustomDataForEditing(Int32 id, Int32 customDataType);
    const SettingsContainer* getContainer(Int32 id) const;
    SettingsContainer* getContainerForEditing(Int32 id);

    void setBool(Int32 id, bool value);
    void setInt32(Int32 id, Int32 value);
    void setReal(Int32 id, double value);
    void setColor(Int32 id, Color value);
    void setString(Int32 id, std::string value);
    void setLink(Int32 id, const Node* node);
    void setEmptyLink(Int32 id);
    void setCustomData(Int32 id, const CustomData& value); // keeps its own copy
    void setContainer(Int32 id, const SettingsContainer& value);
    void set(Int32 id, Value value);

    bool contains(Int32 id) const { return values_.count(id) != 0; }
    const Value* find(Int32 id) const;
    bool remove(Int32 id);
    void clear() { values_.clear(); }
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }

    // Entries in increasing id order.
    const std::map<Int32, Value>& entries() const { return values_; }

    friend bool operator==(const SettingsContainer& a, const SettingsContainer& b) {
        return a.id_ == b.id_ && a.values_ == b.values_;
    }

private:
    Int32 id_ = 0;
    std::map<Int32, Value> values_;
};

} // namespace host
