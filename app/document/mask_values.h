#pragma once

#include "app/document/json_values.h"
#include "app/document/mask_kinds.h"

#include <host/nodes/node.h>

#include <utility>

// The values of a built-in mask's keys beyond plain numbers, colours and files: read from a document
// with the key's rule checked, and written back.
namespace nightdust::app {

// A real; refused with the place when it breaks the key's rule.
double readMaskReal(const MaskKey& key, const Json& value, const ValuePlace& place);
// [a, b], two reals; refused with the place when it breaks the key's rule.
std::pair<double, double> readMaskPair(const MaskKey& key, const Json& value, const ValuePlace& place);
// One of the key's choice names, or its number.
host::Int32 readMaskChoice(const MaskKey& key, const Json& value, const ValuePlace& place);
// "u", "v" or "band", as the gradient shader's axis.
host::Int32 readMaskAxis(const Json& value, const ValuePlace& place);

Json maskChoiceToJson(const MaskKey& key, host::Int32 value);
Json maskAxisToJson(host::Int32 axis);

// Whether the mask holds for this key what a new mask of its kind holds (a pair: both of its values).
bool holdsNewMaskValue(const host::Node& mask, const MaskKey& key);

} // namespace nightdust::app
