/*
 * Sends console lines and message boxes to replaceable sinks, falling back to stderr while none is
 * set, and turns reals into text. One mutex guards both sinks and stays locked while a sink runs,
 * so output from several threads is serialized and a sink must not call the output or setter
 * functions here itself.
 */
#include "host/core/console.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace host {

namespace {

struct Sinks {
    std::mutex mutex;
    ConsoleSink console;
    MessageBoxSink messageBox;
};

Sinks& sinks() {
    static Sinks* s = new Sinks; // lives until the process ends: modules may print while unloading
    return *s;
}

void printToStderr(const ConsoleLine& line) {
    if (line.sourceFile.empty())
        std::fprintf(stderr, "%s\n", line.text.c_str());
    else
        std::fprintf(stderr, "%s [%s:%d]\n", line.text.c_str(), line.sourceFile.c_str(), line.sourceLine);
}

} // namespace

// Without a source file the line number is dropped too, whatever the caller passed.
void consoleLine(const std::string& text, Int32 flags, const char* sourceFile, Int32 sourceLine) {
    ConsoleLine line{text, flags, sourceFile ? sourceFile : "", sourceFile ? sourceLine : 0};
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    if (s.console)
        s.console(line);
    else
        printToStderr(line);
}

void messageBox(const std::string& text, Int32 flags) {
    MessageBoxText box{text, flags};
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    if (s.messageBox)
        s.messageBox(box);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Returns an empty function if the default was in force; passing that back restores stderr output.
ConsoleSink setConsoleSink(ConsoleSink sink) {
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    std::swap(s.console, sink);
    return sink;
}

MessageBoxSink setMessageBoxSink(MessageBoxSink sink) {
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    std::swap(s.messageBox, sink);
    return sink;
}

std::string realToString(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatReals(const std::string& format, std::initializer_list<double> values) {
    std::string out;
    auto next = values.begin();
    for (char c : format) {
        if (c == '@' && next != values.end())
            out += realToString(*next++);
        else
            out += c;
    }
    return out;
}

} // namespace host
