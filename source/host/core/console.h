#pragma once

#include "host/core/host_api.h"
#include "host/core/types.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace host {

// Output flags of a console line.
namespace output {
inline constexpr Int32 STANDARD = 1;
inline constexpr Int32 WITH_SOURCE = 14; // together with STANDARD: the line carries its source position
} // namespace output

struct ConsoleLine {
    std::string text;
    Int32 flags = output::STANDARD;
    std::string sourceFile; // empty when the line has no source position
    Int32 sourceLine = 0;
};

struct MessageBoxText {
    std::string text;
    Int32 flags = 0;
};

// Writes one line to the host console.
HOST_API void consoleLine(const std::string& text, Int32 flags = output::STANDARD,
                          const char* sourceFile = nullptr, Int32 sourceLine = 0);
// Shows the host's message box.
HOST_API void messageBox(const std::string& text, Int32 flags);

// Where console lines and message boxes go. The standalone host prints them; tests capture them. The
// default sinks write to stderr.
using ConsoleSink = std::function<void(const ConsoleLine&)>;
using MessageBoxSink = std::function<void(const MessageBoxText&)>;
HOST_API ConsoleSink setConsoleSink(ConsoleSink sink);          // returns the previous sink
HOST_API MessageBoxSink setMessageBoxSink(MessageBoxSink sink); // returns the previous sink

// The host's text form of a real: the shortest text that reads back as the same double.
HOST_API std::string realToString(double value);
// A text formed from a format whose @ placeholders take the reals in order.
HOST_API std::string formatReals(const std::string& format, std::initializer_list<double> values);

} // namespace host
