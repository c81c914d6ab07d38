#pragma once

#include "app/document/json_values.h"

// The mask kinds and their keys as the editor's mask picker takes them, made from the table documents
// are read and written with (mask_kinds.h), so a new key reaches the page without a line of its own.
namespace nightdust::app {

// [{"shader", "label", "nested", "keys": [{"key", "label", "type", "default", "choices", "unit", "rule",
// "min"}, ...]}, ...] in the table's order; docs/editor.md describes each field.
Json maskSchemaJson();

} // namespace nightdust::app
