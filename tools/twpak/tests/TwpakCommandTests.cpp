/*
 * Tests drive runTwpak in process, through `run`, which captures both streams and the exit status,
 * against files in a fresh temporary folder per test. The tests pack real files into an archive,
 * then list and extract it, and compare the extracted bytes with the originals. Other tests edit
 * archive bytes on disk, so the damaged entries and hostile names they make come from real packed
 * output. The pack step always comes first because list and extract only read what pack wrote.
 */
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

// Holds one run's exit status and everything runTwpak wrote to its output and error streams.
struct Outcome {
    int status = 0;
    std::string output;
    std::string errors;
};

// Each test gets its own temporary folder, and every path comes from pathOf, so tests cannot see
// each other's files.
class TwpakCommand : public ::testing::Test {
protected:
    std::string pathOf(std::string_view name) const { return (m_folder / name).string(); }

    std::string writeFile(std::string_view name, std::string_view contents) const
    {
        // The temporary stream is closed at the end of this statement, so the contents are on disk
        // before the path is returned.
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
        // The views point into `arguments`, which stays alive until runTwpak returns.
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::ostringstream output;
        std::ostringstream errors;
        const int status = runTwpak(views, output, errors);
        return {status, output.str(), errors.str()};
    }

private:
    TemporaryFolder m_temporary;
    // This must stay declared after m_temporary, because members start in declaration order and
    // this one reads the folder's path.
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
    // Pack writes a JSON receipt to output, so decoding it also checks that output holds nothing
    // else.
    const platform::json::Value receipt = platform::json::decode(packed.output);
    EXPECT_EQ(receipt["entryCount"], 2);
    EXPECT_EQ(receipt["allSHA256Verified"], true);

    const Outcome listed = run({"list", archive});
    ASSERT_EQ(listed.status, 0) << listed.errors;
    std::istringstream lines(listed.output);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
        // Each list line ends with a space and then the entry name, so the text after the last
        // space is the name.
        names.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"board.twmesh", "dice.twmesh"}));
    EXPECT_NE(listed.output.find("40000"), std::string::npos);

    std::filesystem::create_directory(pathOf("one"));
    // The NAME "board" selects board.twmesh alone, as the next two checks show.
    ASSERT_EQ(run({"extract", archive, pathOf("one"), "board"}).status, 0);
    EXPECT_EQ(readFile(pathOf("one/board.twmesh")), board);
    EXPECT_FALSE(std::filesystem::exists(pathOf("one/dice.twmesh")));
    std::filesystem::create_directory(pathOf("all"));
    ASSERT_EQ(run({"extract", archive, pathOf("all")}).status, 0);
    EXPECT_EQ(readFile(pathOf("all/board.twmesh")), board);
    EXPECT_EQ(readFile(pathOf("all/dice.twmesh")), dice);
}

TEST_F(TwpakCommand, ExtractsEveryEntryOfALargeArchiveByteForByte)
{
    constexpr int entryCount = 240;
    std::vector<std::string> packArguments = {"pack", pathOf("many.twpak")};
    std::vector<std::string> contents;
    std::filesystem::create_directory(pathOf("in"));
    for (int index = 0; index < entryCount; ++index) {
        // Every byte value, in runs of varying length, so each file compresses differently.
        std::string content;
        // Lengths grow by 37 bytes per file, from 3000 up to 3000 + 239 × 37 = 11843.
        for (int offset = 0; offset < 3000 + index * 37; ++offset) {
            // Runs last 1 + index % 7 bytes. For index 3, offsets 0–3 give 3 and offsets 4–7 give
            // 31 + 3 = 34, and the char cast wraps larger values.
            content += static_cast<char>((offset / (1 + index % 7)) * 31 + index);
        }
        contents.push_back(content);
        packArguments.push_back(writeFile("in/mesh-" + std::to_string(index) + ".bin", content));
    }
    ASSERT_EQ(run(packArguments).status, 0);

    std::filesystem::create_directory(pathOf("out"));
    const Outcome extracted = run({"extract", pathOf("many.twpak"), pathOf("out")});
    ASSERT_EQ(extracted.status, 0) << extracted.errors;
    int written = 0;
    for (const auto& file : std::filesystem::directory_iterator(pathOf("out"))) {
        // No name may start with a dot, and the count must be 240, so the folder holds exactly the
        // extracted files.
        EXPECT_FALSE(file.path().filename().string().starts_with('.')) << file.path();
        ++written;
    }
    EXPECT_EQ(written, entryCount);
    for (int index = 0; index < entryCount; ++index) {
        EXPECT_EQ(readFile(pathOf("out/mesh-" + std::to_string(index) + ".bin")), contents[index])
            << index;
    }
}

TEST_F(TwpakCommand, PackReportsSkippedFilesButKeepsTheOthers)
{
    const std::string archive = pathOf("pack.twpak");
    // The missing file and the empty file are both skipped. The status is then 1, but the archive
    // is still written with the one kept file.
    const Outcome packed = run({"pack", archive, writeFile("kept.twmesh", "kept"),
                                pathOf("missing.twmesh"), writeFile("empty.twmesh", "")});
    EXPECT_EQ(packed.status, 1);
    EXPECT_NE(packed.errors.find("packed 1 of 3 files"), std::string::npos) << packed.errors;
    std::filesystem::create_directory(pathOf("out"));
    EXPECT_EQ(run({"extract", archive, pathOf("out")}).status, 0);
    EXPECT_EQ(readFile(pathOf("out/kept.twmesh")), "kept");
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
        {{"extract", archive}, 2, "DIR is required"},
        {{"list", pathOf("missing.twpak")}, 1, "cannot read"},
        {{"list", pathOf("not-an-archive")}, 1, "is not a packed asset archive"},
        {{"extract", archive, pathOf(""), "a", "b"}, 1, "has no entry named b"},
        {{"extract", archive, pathOf("no-folder")}, 1, "cannot write"},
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

TEST_F(TwpakCommand, ExtractRefusesADamagedEntryAndWritesTheRest)
{
    const std::string archive = pathOf("pack.twpak");
    ASSERT_EQ(run({"pack", archive, writeFile("a.twmesh", "first entry"),
                   writeFile("b.twmesh", std::string(5000, 'b'))})
                  .status,
              0);
    std::istringstream listed(run({"list", archive}).output);
    std::string firstLine;
    std::getline(listed, firstLine);
    std::size_t uncompressedBytes = 0;
    std::size_t compressedBytes = 0;
    // The first line (a.twmesh) was consumed above, so these two numbers are the first fields on
    // b.twmesh's line.
    listed >> uncompressedBytes >> compressedBytes;
    // The last blob ends the file; its block magic "bvx?" loses its last letter.
    std::string bytes = readFile(archive);
    ASSERT_GT(compressedBytes, 4u);
    bytes[bytes.size() - compressedBytes + 3] = '!';
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    std::filesystem::create_directory(pathOf("out"));
    writeFile("out/b.twmesh", "the file before");
    const Outcome outcome = run({"extract", archive, pathOf("out")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.errors.find("entry b.twmesh of"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("is damaged"), std::string::npos) << outcome.errors;
    EXPECT_EQ(readFile(pathOf("out/a.twmesh")), "first entry");
    // The damaged entry leaves the file already there untouched, and the count below shows no
    // partial file was added.
    EXPECT_EQ(readFile(pathOf("out/b.twmesh")), "the file before");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pathOf("out")),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(TwpakCommand, ExtractRefusesNamesThatLeaveTheFolder)
{
    const std::string packed = pathOf("pack.twpak");
    ASSERT_EQ(run({"pack", packed, writeFile("victim", "content")}).status, 0);
    const std::string bytes = readFile(packed);
    // Reads the manifest length from bytes 4 and 5, low byte first, so it holds only for manifests
    // under 65536 bytes. For example, 0x2A then 0x01 gives 298.
    const std::size_t manifestLength =
        static_cast<unsigned char>(bytes[4]) |
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[5])) << 8;
    // The manifest starts after the 8-byte header.
    const std::string manifest = bytes.substr(8, manifestLength);
    ASSERT_NE(manifest.find("\"victim\""), std::string::npos) << manifest;

    std::filesystem::create_directories(pathOf("deep/out"));
    for (const std::string_view name :
         {"../escaped", "sub/escaped", "..", ".", "", "nul\\u0000byte"}) {
        std::string renamed = manifest;
        // Replaces exactly 8 characters, the quoted "victim", so the rest of the manifest stays as
        // it was.
        renamed.replace(renamed.find("\"victim\""), 8, "\"" + std::string(name) + "\"");
        std::string archive = "TWAK";
        // Rewrites the length as four bytes, low byte first (shifts 0, 8, 16 and 24), because the
        // renamed manifest changes size.
        for (int shift = 0; shift < 32; shift += 8) {
            archive += static_cast<char>(renamed.size() >> shift);
        }
        // The blob bytes after the old manifest are copied unchanged.
        archive += renamed + bytes.substr(8 + manifestLength);
        writeFile("bad.twpak", archive);

        const Outcome outcome = run({"extract", pathOf("bad.twpak"), pathOf("deep/out")});
        EXPECT_EQ(outcome.status, 1) << name;
        EXPECT_NE(outcome.errors.find("its name leaves the folder"), std::string::npos)
            << name << ": " << outcome.errors;
    }
    // None of the six names may write anything, whether inside deep/out or one level up in deep.
    EXPECT_TRUE(std::filesystem::is_empty(pathOf("deep/out")));
    EXPECT_FALSE(std::filesystem::exists(pathOf("deep/escaped")));
}
