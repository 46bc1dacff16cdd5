#include "BenchmarkArguments.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

std::optional<int> readBenchmarkArguments(int* argc, char** argv)
{
    benchmark::Initialize(argc, argv);
    if (*argc <= 1) {
        return std::nullopt;
    }
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    std::fprintf(stderr, "%s: %s is not an option of this program (see %s --help)\n",
                 program.c_str(), argv[1], program.c_str());
    return 2;
}
