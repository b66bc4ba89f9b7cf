// Runs the file benchmarks and prints the container read next to the plain
// read of the same bytes, with the ratio and the goal.

#include "RatioReporter.h"

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_ContainerMountRead/real_time", "BM_PlainRead/real_time", "<= 1.2x"}});
}
