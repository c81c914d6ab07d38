/*
 * Draws a single progress line on stderr and redraws it in place as work completes. update prints
 * when the whole percentage changes, and finish ends the line once, after which both do nothing;
 * the destructor calls finish too, so a bar left early still ends its line.
 */
#include "app/render/progress_bar.h"

#include <cstdio>
#include <string>

namespace nightdust::app {

namespace {

constexpr int BAR_WIDTH = 40;

// Rounds to whole seconds before the unit is chosen, so 59.6 reads "1m 00s" and not "60s".
std::string timeText(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ldh %02ldm", s / 3600, (s / 60) % 60);
    else if (s >= 60)
        std::snprintf(text, sizeof text, "%ldm %02lds", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lds", s);
    return text;
}

} // namespace

ProgressBar::ProgressBar(bool enabled, int total)
    : enabled_(enabled && total > 0), total_(total), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    finish(false);
}

void ProgressBar::update(int done) {
    if (!enabled_ || finished_)
        return;
    const int percent = static_cast<int>(100LL * done / total_);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string left = "estimating";
    // Assumes the average pace so far holds: 25 of 100 done after 10 s leaves 30 s.
    if (done > 0)
        left = timeText(elapsed * (total_ - done) / done) + " left";
    const int filled = static_cast<int>(static_cast<long long>(BAR_WIDTH) * done / total_);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BAR_WIDTH - filled), '-');
    // The padding overwrites what a longer earlier text left behind.
    std::fprintf(stderr, "\rRendering [%s] %3d%%  %-16s", bar.c_str(), percent, left.c_str());
    std::fflush(stderr);
}

void ProgressBar::finish(bool complete) {
    if (!enabled_ || finished_)
        return;
    // Must come before finished_ is set, since update returns early afterwards.
    if (complete)
        update(total_);
    finished_ = true;
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace nightdust::app
