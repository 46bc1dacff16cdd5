// The main of the Google Benchmark programs that only register benchmarks.

#include "BenchmarkArguments.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (const std::optional<int> stop = readBenchmarkArguments(&argc, argv)) {
        return *stop;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
