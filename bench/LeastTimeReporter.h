#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

/** The console report, plus the least CPU time of each benchmark over its runs and repetitions, by run name, for a
    ratio table. CPU time and the fastest run keep other load on the machine from tilting it; run with
    --benchmark_repetitions=N --benchmark_enable_random_interleaving=true to measure both sides side by side. */
class LeastTimeReporter : public benchmark::ConsoleReporter
{
public:
    explicit LeastTimeReporter (std::map<std::string, double>& leastTimes) : least (leastTimes) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto time = run.GetAdjustedCPUTime();
            const auto [entry, added] = least.try_emplace (run.run_name.str(), time);
            if (! added)
                entry->second = std::min (entry->second, time);
        }
    }

private:
    std::map<std::string, double>& least;
};
