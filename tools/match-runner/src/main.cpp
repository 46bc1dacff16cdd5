// match-runner: plays complete matches of one game headless and prints one JSON line.

#include "MatchRunner.h"

#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

// Help and wrong command lines stop here with the exit status the command-line library assigns, so
// no matches are played.
int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto read = parseMatchRunnerOptions(arguments, std::cout, std::cerr);
    if (read.reading != commandline::Reading::run) {
        return commandline::exitStatusOf(read.reading);
    }
    MatchRunnerSummary summary;
    {
        platform::ProgressLine progress(std::cerr, platform::standardErrorIsTerminal());
        summary = runMatches(read.options, &progress);
    }
    // The JSON report alone goes to standard output, apart from progress and errors on standard
    // error.
    std::printf("%s\n", matchRunnerReport(read.options, summary).c_str());
    return 0;
}
