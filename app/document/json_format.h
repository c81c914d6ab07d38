#pragma once

#include "app/document/json_values.h"

#include <string>

namespace nightdust::app {

// JSON as people read it: one key per line, indented by two, and lists of plain values (colours) on
// one line. Numbers are written so that they read back as the same doubles.
std::string formatJson(const Json& value);

} // namespace nightdust::app
