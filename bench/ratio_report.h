#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace nightdust::bench {

// A ratio of two benchmarks' real times per iteration, with what it is measured against.
struct Ratio {
    std::string title;
    std::string numerator;   // benchmark name
    std::string denominator; // benchmark name
    double scale = 1.0;      // work per iteration of the denominator over that of the numerator
    std::string target;      // e.g. "<= 1.5"
};

// The console report, and after it the ratios of the cases that ran (the median of repetitions when
// there are any).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the ratios of the cases that ran; call after the benchmarks.
    void printRatios() const;

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_; // real seconds per iteration, by benchmark name
};

} // namespace nightdust::bench
