#include "TwpakCommand.h"

#include "platform/json/Json.h"

#include "TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    int status = 0;
    std::string output;
    std::string errors;
};

class TwpakCommand : public ::testing::Test {
protected:
    std::string pathOf(std::string_view name) const { return (m_folder / name).string(); }

    std::string writeFile(std::string_view name, std::string_view contents) const
    {
        std::ofstream(pathOf(name), std::ios::binary) << contents;
        return pathOf(name);
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream stream(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    static Outcome run(std::vector<std::string> arguments)
    {
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::ostringstream output;
        std::ostringstream errors;
        const int status = runTwpak(views, output, errors);
        return {status, output.str(), errors.str()};
    }

private:
    TemporaryFolder m_temporary;
    const std::filesystem::path m_folder = m_temporary.path();
};

} // namespace

TEST_F(TwpakCommand, PackListAndExtractRoundTrip)
{
    const std::string board(40'000, 'b');
    const std::string dice = "dice mesh bytes";
    const std::string archive = pathOf("out/pack.twpak");

    const Outcome packed =
        run({"pack", archive, writeFile("board.twmesh", board), writeFile("dice.twmesh", dice)});
    ASSERT_EQ(packed.status, 0) << packed.errors;
    const platform::json::Value receipt = platform::json::decode(packed.output);
    EXPECT_EQ(receipt["entryCount"], 2);
    EXPECT_EQ(receipt["allSHA256Verified"], true);

    const Outcome listed = run({"list", archive});
    ASSERT_EQ(listed.status, 0) << listed.errors;
    std::istringstream lines(listed.output);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
        names.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"board.twmesh", "dice.twmesh"}));
    EXPECT_NE(listed.output.find("40000"), std::string::npos);

    ASSERT_EQ(run({"extract", archive, "board", pathOf("board.out")}).status, 0);
    EXPECT_EQ(readFile(pathOf("board.out")), board);
    ASSERT_EQ(run({"extract", archive, "dice.twmesh", pathOf("dice.out")}).status, 0);
    EXPECT_EQ(readFile(pathOf("dice.out")), dice);
}

TEST_F(TwpakCommand, PackReportsSkippedFilesButKeepsTheOthers)
{
    const std::string archive = pathOf("pack.twpak");
    const Outcome packed = run({"pack", archive, writeFile("kept.twmesh", "kept"),
                                pathOf("missing.twmesh"), writeFile("empty.twmesh", "")});
    EXPECT_EQ(packed.status, 1);
    EXPECT_NE(packed.errors.find("packed 1 of 3 files"), std::string::npos) << packed.errors;
    EXPECT_EQ(run({"extract", archive, "kept", pathOf("kept.out")}).status, 0);
    EXPECT_EQ(readFile(pathOf("kept.out")), "kept");
}

TEST_F(TwpakCommand, FailsClearlyOnBadInput)
{
    const std::string archive = pathOf("pack.twpak");
    ASSERT_EQ(run({"pack", archive, writeFile("a.twmesh", "mesh a")}).status, 0);
    writeFile("not-an-archive", "plain text, no archive");
    writeFile("blocker", "a file where a folder should be");

    struct Case {
        std::vector<std::string> arguments;
        int expectedStatus;
        std::string_view expectedMessage;
    };
    const std::vector<Case> cases = {
        {{}, 2, "twpak: a command is needed: pack, list or extract"},
        {{"unpack", archive}, 2, "unknown command unpack"},
        {{"pack", archive}, 2, "FILE is required"},
        {{"list"}, 2, "ARCHIVE is required"},
        {{"extract", archive, "a"}, 2, "OUT is required"},
        {{"list", pathOf("missing.twpak")}, 1, "cannot read"},
        {{"list", pathOf("not-an-archive")}, 1, "is not a packed asset archive"},
        {{"extract", archive, "b", pathOf("b.out")}, 1, "has no entry named b"},
        {{"extract", archive, "a", pathOf("no-folder/a.out")}, 1, "cannot write"},
        {{"pack", pathOf("blocker/pack.twpak"), pathOf("a.twmesh")}, 1, "cannot write"},
    };
    for (const Case& testCase : cases) {
        const Outcome outcome = run(testCase.arguments);
        const std::string shown = testCase.arguments.empty() ? "" : testCase.arguments.front();
        EXPECT_EQ(outcome.status, testCase.expectedStatus) << shown;
        EXPECT_NE(outcome.errors.find(testCase.expectedMessage), std::string::npos)
            << shown << ": " << outcome.errors;
    }
}

TEST_F(TwpakCommand, ExtractRefusesADamagedEntry)
{
    const std::string archive = pathOf("pack.twpak");
    ASSERT_EQ(run({"pack", archive, writeFile("a.twmesh", std::string(5000, 'a'))}).status, 0);
    std::istringstream listed(run({"list", archive}).output);
    std::size_t uncompressedBytes = 0;
    std::size_t compressedBytes = 0;
    listed >> uncompressedBytes >> compressedBytes;
    // The one blob ends the file; its block magic "bvx?" loses its last letter.
    std::string bytes = readFile(archive);
    ASSERT_GT(compressedBytes, 4u);
    bytes[bytes.size() - compressedBytes + 3] = '!';
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    const Outcome outcome = run({"extract", archive, "a", pathOf("a.out")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.errors.find("is damaged"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(pathOf("a.out")));
}
