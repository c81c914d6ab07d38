#include "app/editor/console_log.h"

#include <algorithm>
#include <new>

namespace nightdust::app::editor {

void ConsoleLog::add(const std::string& line) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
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
