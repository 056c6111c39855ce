#pragma once

// A Google Benchmark reporter that prints as the console one does and keeps
// each benchmark's mean real time per iteration, in nanoseconds, so that a
// program can compute its goal lines from the figures of the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace orcev::bench {

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                Ns[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond   ? 1e6
                                               : r.time_unit == benchmark::kMicrosecond ? 1e3
                                               : r.time_unit == benchmark::kSecond      ? 1e9
                                                                                        : 1.0);
    }
};

}  // namespace orcev::bench
