#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace nightdust::bench {

// A ratio of two benchmarks' times per iteration. Benchmarks are named by function and arguments
// ("BM_TextureThroughModule/2/1"). Single-threaded work is compared by CPU time, which the other work
// of a shared machine disturbs least (cases run on other threads measure the process's CPU time);
// throughput across threads by real time.
struct Ratio {
    std::string title;
    std::string numerator;   // or a benchmark whose counter `ratio` (or "BENCHMARK#counter") holds the ratio
    std::string denominator; // empty then
    bool realTime = false;
    std::string target; // e.g. "<= 1.5"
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
    struct Seconds {
        double real = 0.0;
        double cpu = 0.0;
    };
    std::vector<Ratio> ratios_;
    std::map<std::string, Seconds> seconds_; // per iteration, by function and arguments
    std::map<std::string, double> counted_;  // counters, by "function/arguments#counter"
    std::map<std::string, bool> fromMedian_;
};

} // namespace nightdust::bench
