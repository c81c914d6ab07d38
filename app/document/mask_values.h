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
// One of an axis key's names ("u", "v" or "band"), as the gradient shader's axis.
host::Int32 readMaskAxis(const MaskKey& key, const Json& value, const ValuePlace& place);

// The value the settings hold for the key as a document writes it; a file as the stored path.
Json maskValueToJson(const host::SettingsContainer& data, const MaskKey& key);

// Whether the mask holds for this key what a new mask of its kind holds (a pair: both of its values).
bool holdsNewMaskValue(const host::Node& mask, const MaskKey& key);

} // namespace nightdust::app
