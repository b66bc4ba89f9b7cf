#pragma once
// Console output of a benchmark program, then each engine path next to its
// peer measured in the same run: both times, their ratio and the goal. With
// --benchmark_repetitions the medians are compared.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string engine;
        std::string reference;
        std::string goal;  // for example "<= 2x"
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name)))
                times_[name] = Time{run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
            if (median)
                medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const Pair& pair) const
    {
        const auto e = times_.find(pair.engine);
        const auto r = times_.find(pair.reference);
        if (e == times_.end() || r == times_.end() || r->second.value <= 0)
            return;
        std::printf("%-44s %12.3f %s\n%-44s %12.3f %s\nratio (engine / peer) %10.2f   goal %s\n\n", pair.engine.c_str(),
                    e->second.value, e->second.unit, pair.reference.c_str(), r->second.value, r->second.unit,
                    e->second.value / r->second.value, pair.goal.c_str());
    }

private:
    struct Time {
        double value = 0.0;
        const char* unit = "";
    };
    std::map<std::string, Time> times_;
    std::map<std::string, bool> medians_;
};

// The main of a benchmark program that compares engine paths with peers.
inline int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioReporter::Pair>& pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const RatioReporter::Pair& pair : pairs)
        reporter.PrintRatio(pair);
    benchmark::Shutdown();
    return 0;
}
