#pragma once

#include <map>
#include <string>

namespace nightdust::app {

// The line (from 1) each value of a JSON text starts on, by its key path as ValuePlace writes it
// ("set", "set.layers.1.density", "seeds[2]"), so that a message can send the reader to the line. The
// text is only scanned: it must already have been parsed, or what it gives is meaningless.
std::map<std::string, int> lineOfEachValue(const std::string& text);

} // namespace nightdust::app
