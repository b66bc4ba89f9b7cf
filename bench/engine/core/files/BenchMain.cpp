// Runs the file benchmarks and prints the container read next to the plain
// read of the same bytes, with their ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const std::string& engine, const std::string& reference) const
    {
        const auto e = times_.find(engine);
        const auto r = times_.find(reference);
        if (e == times_.end() || r == times_.end() || r->second <= 0)
            return;
        std::printf("%-40s %10.2f ms\n%-40s %10.2f ms\nratio (container / plain read)           %10.2f\n\n",
                    engine.c_str(), e->second, reference.c_str(), r->second, e->second / r->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("BM_ContainerMountRead/real_time", "BM_PlainRead/real_time");
    benchmark::Shutdown();
    return 0;
}
