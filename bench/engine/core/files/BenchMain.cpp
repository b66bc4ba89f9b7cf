// Runs the file benchmarks and prints the container read next to the plain
// read of the same bytes, with the ratio and the goal.

#include "RatioReporter.h"

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_ContainerMountRead/busy:0/real_time", "BM_PlainRead/busy:0/real_time", "<= 1.2x"},
         {"BM_ContainerMountRead/busy:1/real_time", "BM_PlainRead/busy:1/real_time", "<= 1.2x, busy machine"}});
}
