#pragma once

// The command line of the Google Benchmark programs: the library's own flags (--help among
// them), and for anything else one line saying why and the exit status 2, as every program of
// the tree answers a bad argument.

#include <optional>

// Reads the library's flags; the exit status when the program must stop, nothing when it runs.
std::optional<int> readBenchmarkArguments(int* argc, char** argv);
