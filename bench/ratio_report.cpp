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
        const double seconds = run.GetAdjustedRealTime() * secondsPer(run.time_unit);
        if (run.run_type == Run::RT_Iteration) {
            // With repetitions the median below takes over.
            if (!seconds_.count(run.run_name.str() + "/median"))
                seconds_[run.run_name.str()] = seconds;
        } else if (run.aggregate_name == "median") {
            seconds_[run.run_name.str() + "/median"] = seconds;
            seconds_[run.run_name.str()] = seconds;
        }
    }
}

void RatioReporter::printRatios() const {
    bool header = false;
    for (const Ratio& ratio : ratios_) {
        const auto top = seconds_.find(ratio.numerator);
        const auto bottom = seconds_.find(ratio.denominator);
        if (top == seconds_.end() || bottom == seconds_.end())
            continue;
        if (!header) {
            std::printf("\nRatios (real time per unit of work)\n");
            header = true;
        }
        std::printf("  %-58s %8.3f   target %s\n", ratio.title.c_str(),
                    top->second / bottom->second * ratio.scale, ratio.target.c_str());
    }
    std::fflush(stdout);
}

} // namespace nightdust::bench
