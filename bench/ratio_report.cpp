/*
 * Forwards benchmark results to the console, keeps the times and counters of runs without an
 * error, and turns them into a table of ratios. ReportRuns fills maps keyed by function and
 * arguments, and printRatios only reads them, so it has to come after the runs. A ratio whose
 * cases left no result is dropped without a message.
 */
#include "ratio_report.h"

#include <cstdio>

namespace nightdust::bench {

namespace {

double secondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return 1e-9;
    case benchmark::kMicrosecond:
        return 1e-6;
    case benchmark::kMillisecond:
        return 1e-3;
    default:
        return 1.0;
    }
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        // Built from function and arguments only, so the suffixes the library puts in a full name,
        // such as the minimum time, need not be spelled out in a Ratio.
        const std::string name =
            run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        const double unit = secondsPer(run.time_unit);
        // Adjusted times are per iteration in the run's own unit; in seconds, cases with different
        // units can be divided: 2.5 ms is stored as 0.0025.
        const Seconds seconds{run.GetAdjustedRealTime() * unit, run.GetAdjustedCPUTime() * unit};
        // With repetitions the median takes over from the single runs.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // The lookup creates a false entry for a new name. Once true, it stays true, so a later
        // single run cannot replace the median.
        if ((run.run_type == Run::RT_Iteration && !fromMedian_[name]) || median) {
            seconds_[name] = seconds;
            for (const auto& [key, counter] : run.counters)
                counted_[name + "#" + key] = counter.value;
            fromMedian_[name] = fromMedian_[name] || median;
        }
    }
}

void RatioReporter::printRatios() const {
    bool header = false;
    for (const Ratio& ratio : ratios_) {
        if (ratio.denominator.empty()) {
            // "BENCHMARK#counter", or the counter `ratio`.
            const std::string key =
                ratio.numerator.find('#') == std::string::npos ? ratio.numerator + "#ratio" : ratio.numerator;
            const auto counted = counted_.find(key);
            if (counted == counted_.end())
                continue;
            // The heading waits for the first ratio that has data, so a run without one prints
            // nothing.
            if (!header) {
                std::printf("\nRatios\n");
                header = true;
            }
            std::printf("  %-66s %7.3f  %s time, in turns, target %s\n", ratio.title.c_str(), counted->second,
                        ratio.realTime ? "real" : "CPU", ratio.target.c_str());
            continue;
        }
        const auto top = seconds_.find(ratio.numerator);
        const auto bottom = seconds_.find(ratio.denominator);
        if (top == seconds_.end() || bottom == seconds_.end())
            continue;
        if (!header) {
            std::printf("\nRatios\n");
            header = true;
        }
        const double value =
            ratio.realTime ? top->second.real / bottom->second.real : top->second.cpu / bottom->second.cpu;
        std::printf("  %-66s %7.3f  %s time, target %s\n", ratio.title.c_str(), value,
                    ratio.realTime ? "real" : "CPU", ratio.target.c_str());
    }
    std::fflush(stdout);
}

} // namespace nightdust::bench
