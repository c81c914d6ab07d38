#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"

#include <memory>

namespace host {

// A value of a host custom data type (here only the gradient, type 1000481). Containers hold their own
// copies, made with clone().
class HOST_API CustomData {
public:
    virtual ~CustomData() = default;
    virtual Int32 customDataType() const = 0;
    virtual std::unique_ptr<CustomData> clone() const = 0;
    virtual bool equals(const CustomData& other) const = 0;
};

} // namespace host
