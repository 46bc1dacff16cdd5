#include "BenchmarkArguments.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

struct ChoiceFlag {
    std::string_view prefix;
    // Unused places are empty.
    std::array<std::string_view, 4> choices;
    std::string_view said;
};

// Flags whose bad value the library answers with its usage and a success, as if asked for it.
constexpr std::array choiceFlags = {
    ChoiceFlag{"--benchmark_format=", {"console", "json", "csv"}, "console, json or csv"},
    ChoiceFlag{"--benchmark_out_format=", {"console", "json", "csv"}, "console, json or csv"},
    ChoiceFlag{"--benchmark_time_unit=", {"ns", "us", "ms", "s"}, "ns, us, ms or s"},
};

bool isAmongChoices(std::string_view value, const ChoiceFlag& flag)
{
    return !value.empty() &&
           std::find(flag.choices.begin(), flag.choices.end(), value) != flag.choices.end();
}

// The first value among the arguments that the library would take for a request for its usage.
std::optional<std::string> badChoice(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        for (const ChoiceFlag& flag : choiceFlags) {
            if (argument.starts_with(flag.prefix) &&
                !isAmongChoices(argument.substr(flag.prefix.size()), flag)) {
                return std::string(argument) + " is not a choice of the flag (" +
                       std::string(flag.said) + ")";
            }
        }
    }
    return std::nullopt;
}

// Runs the library's reading of its flags with its standard error kept aside: a flag whose value
// it cannot read stays among the arguments, and the line it wrote says why. Best effort: without
// a file to keep it in, the library writes where it would.
std::string initializeKeepingComplaints(int* argc, char** argv)
{
    std::FILE* const kept = std::tmpfile();
    const int standardError = kept ? ::dup(STDERR_FILENO) : -1;
    if (standardError < 0 || ::dup2(::fileno(kept), STDERR_FILENO) < 0) {
        if (kept) {
            std::fclose(kept);
        }
        benchmark::Initialize(argc, argv);
        return {};
    }
    benchmark::Initialize(argc, argv);
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(standardError, STDERR_FILENO);
    ::close(standardError);
    std::string complaint;
    std::rewind(kept);
    for (int character = std::fgetc(kept); character != EOF && character != '\n';
         character = std::fgetc(kept)) {
        complaint += static_cast<char>(character);
    }
    std::fclose(kept);
    return complaint;
}

} // namespace

std::optional<int> readBenchmarkArguments(int* argc, char** argv)
{
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    if (const std::optional<std::string> bad = badChoice(*argc, argv)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), bad->c_str());
        return 2;
    }
    const std::string complaint = initializeKeepingComplaints(argc, argv);
    if (*argc <= 1) {
        return std::nullopt;
    }
    if (!complaint.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), complaint.c_str());
    } else {
        std::fprintf(stderr, "%s: %s is not an option of this program (see %s --help)\n",
                     program.c_str(), argv[1], program.c_str());
    }
    return 2;
}
