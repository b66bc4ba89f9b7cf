// Runs the queue and CRC-32 benchmarks and prints each engine path next to
// its peer, with the ratio and the goal.

#include "RatioReporter.h"

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {
            {"BM_CommandQueue<16>/real_time", "BM_BoostSpscQueue<16>/real_time", "<= 1x"},
            {"BM_CommandQueue<256>/real_time", "BM_BoostSpscQueue<256>/real_time", "<= 1x"},
            {"BM_CommandQueue<1024>/real_time", "BM_BoostSpscQueue<1024>/real_time", "<= 1x"},
            {"BM_CommandQueue<4096>/real_time", "BM_BoostSpscQueue<4096>/real_time", "<= 1x"},
            {"BM_EngineCrc32", "BM_ZlibCrc32", "<= 1x (at least zlib's speed)"},
        });
}
