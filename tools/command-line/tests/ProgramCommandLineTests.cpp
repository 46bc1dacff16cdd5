// Every tool and benchmark of the tree, run as a user runs it: --help shows its usage on
// standard output and exits with success; an option it does not have, or a bad value of one it
// has, is refused in one line on standard error with the exit status 2, before it does any work.

#include "ProgramList.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;
};

std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

ProgramRun run(const std::string& program, const std::string& argument)
{
    const TemporaryFolder folder;
    const std::filesystem::path output = folder.path() / "output";
    const std::filesystem::path errors = folder.path() / "errors";
    const std::string command = "'" + program + "' " + argument + " >'" + output.string() +
                                "' 2>'" + errors.string() + "' </dev/null";
    const int waited = std::system(command.c_str());
    ProgramRun result;
    result.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    result.output = contentsOf(output);
    result.errors = contentsOf(errors);
    return result;
}

std::string nameOf(const std::string& program)
{
    return std::filesystem::path(program).filename().string();
}

} // namespace

TEST(ProgramCommandLine, EveryProgramAnswersHelpWithItsUsage)
{
    for (const std::string& program : programsWithACommandLine) {
        const ProgramRun help = run(program, "--help");
        EXPECT_EQ(help.status, 0) << program << ": " << help.errors;
        // The usage names the options (Google Benchmark's programs list the library's own).
        EXPECT_NE(help.output.find("--"), std::string::npos) << program << ": " << help.output;
        EXPECT_EQ(help.errors, "") << program;
    }
}

// A Google Benchmark program reads the library's flags; a bad value of one of them is a bad
// option too, which the library alone would answer with its usage and a success, or in a line
// of its own.
TEST(ProgramCommandLine, EveryProgramRefusesAnUnknownOptionOrABadFlagValueInOneLine)
{
    for (const std::string argument :
         {"--no-such-option", "--benchmark_repetitions=abc", "--benchmark_format=bad"}) {
        SCOPED_TRACE(argument);
        for (const std::string& program : programsWithACommandLine) {
            const ProgramRun refused = run(program, argument);
            EXPECT_EQ(refused.status, 2) << program;
            EXPECT_EQ(refused.output, "") << program;
            EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1)
                << program << ": " << refused.errors;
            EXPECT_EQ(refused.errors.rfind(nameOf(program) + ": ", 0), 0u)
                << program << ": " << refused.errors;
        }
    }
}
