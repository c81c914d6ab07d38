#pragma once

#include <string>

namespace nightdust {

inline constexpr const char* NIGHTDUST_VERSION = "1.0.0";

// What the about button shows: the name and version, the credit, the maker.
std::string aboutText();

} // namespace nightdust
