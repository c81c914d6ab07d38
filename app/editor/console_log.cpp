#include "app/editor/console_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace nightdust::app::editor {

namespace {

// The whole of `text` as one number, as the module writes it (std::to_chars), else nothing.
std::optional<double> wholeReal(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || std::isnan(value))
        return std::nullopt;
    return value;
}

// Three significant digits: the log is read, not parsed; `--verbose` gives the module's own line.
std::string roughReal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

} // namespace

std::string readableLogLine(const std::string& consoleLine) {
    constexpr std::string_view minimum = "minval = ";
    constexpr std::string_view maximum = ", maxval = ";
    const std::string_view line(consoleLine);
    const std::size_t comma = line.find(maximum);
    if (!line.starts_with(minimum) || comma == std::string_view::npos)
        return consoleLine;
    const std::optional<double> low = wholeReal(line.substr(minimum.size(), comma - minimum.size()));
    const std::optional<double> high = wholeReal(line.substr(comma + maximum.size()));
    if (!low || !high)
        return consoleLine;
    // The module starts the range at the largest minimum and the smallest maximum.
    if (*low > *high)
        return "render ended: no values recorded";
    return "render ended: values from " + roughReal(*low) + " to " + roughReal(*high);
}

void ConsoleLog::add(const std::string& consoleLine) noexcept {
    try {
        std::string line = readableLogLine(consoleLine);
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        while (lines_.size() > keep_) {
            lines_.pop_front();
            ++first_;
        }
    } catch (const std::bad_alloc&) {
        // A line lost to a full memory is no reason to stop a render.
    }
}

ConsoleLog::Lines ConsoleLog::since(std::size_t since) const {
    const std::lock_guard lock(mutex_);
    Lines result;
    const std::size_t start = std::max(since, first_);
    for (std::size_t n = start; n < first_ + lines_.size(); ++n)
        result.lines.push_back(lines_[n - first_]);
    result.next = first_ + lines_.size();
    return result;
}

} // namespace nightdust::app::editor
