#pragma once

#include <chrono>

namespace nightdust::app {

// A one-line progress bar on stderr with the percentage done and an estimate of the time left. When
// disabled it prints nothing at all.
class ProgressBar {
public:
    ProgressBar(bool enabled, int total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(int done);
    // Draws the final state (when complete) and ends the line.
    void finish(bool complete);

private:
    bool enabled_;
    bool finished_ = false;
    int total_;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};

} // namespace nightdust::app
