#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace nightdust::app::editor {

// A console line as the page's log shows it. The module ends every render with the range of the
// values it produced, `minval = A, maxval = B`, and with a minimum above the maximum when it recorded
// none; that line is put in words. Any other line, and one that does not read as that line, is kept
// as it is.
std::string readableLogLine(const std::string& consoleLine);

// The module's console lines for the page's log pane, in the log's words, numbered from 0 in the order
// they came. Only the latest are kept; the numbers go on.
class ConsoleLog {
public:
    explicit ConsoleLog(std::size_t keep = 10000) : keep_(keep) {}

    // Safe to call from any thread, the render threads included; never throws.
    void add(const std::string& consoleLine) noexcept;

    struct Lines {
        std::vector<std::string> lines;
        std::size_t next = 0; // the number of the line after the last one given
    };
    // The lines from number `since` on (the oldest kept when those are gone).
    Lines since(std::size_t since) const;

private:
    std::size_t keep_;
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::size_t first_ = 0; // the number of lines_.front()
};

} // namespace nightdust::app::editor
