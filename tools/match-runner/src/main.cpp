// match-runner: plays complete matches of one game headless and prints one JSON line.

#include "MatchRunner.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedMatchRunnerOptions parsed = parseMatchRunnerOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "match-runner: %s\n%.*s", parsed.error.c_str(),
                     int(matchRunnerUsage.size()), matchRunnerUsage.data());
        return 2;
    }
    const MatchRunnerSummary summary = runMatches(*parsed.options);
    std::printf("%s\n", matchRunnerReport(*parsed.options, summary).c_str());
    return 0;
}
