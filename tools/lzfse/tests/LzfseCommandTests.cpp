/*
 * Tests the lzfse command through runLzfse in a temporary folder per test. The tests cover round
 * trips of a small and a multi-megabyte file, the decoded-size cap at its exact boundary, and bad
 * files and command lines with their exit status and message. The fixture captures output and
 * errors in string streams that are emptied before each run, so each check sees only the latest
 * run's messages.
 */
#include "LzfseCommand.h"

#include "platform/compression/Lzfse.h"
#include "platform/core/AtomicFileWriter.h"

#include "TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class LzfseCommand : public ::testing::Test {
protected:
    // Every file a test touches lives in the fixture's temporary folder.
    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    void write(const std::string& name, const Bytes& bytes) const
    {
        platform::writeFileAtomically(path(name), std::as_bytes(std::span(bytes)));
    }

    int run(std::vector<std::string_view> arguments,
            std::size_t decodedSizeCap = lzfseDecodedSizeCap)
    {
        // Emptied before each run so errors() never mixes messages from earlier runs in a loop.
        m_output.str("");
        m_errors.str("");
        return runLzfse(arguments, m_output, m_errors, decodedSizeCap);
    }

    std::string output() const { return m_output.str(); }
    std::string errors() const { return m_errors.str(); }

private:
    TemporaryFolder m_temporary;
    // Initialised from m_temporary, which is declared, and so constructed, before it.
    const std::filesystem::path m_folder = m_temporary.path();
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

// Each letter repeats for 7 bytes and the letters cycle through 13, from 'a' to 'm'; byte 7 is 'b'
// and byte 91 is back at 'a' (91 / 7 = 13, 13 % 13 = 0), so the content is repetitive and
// compresses smaller.
Bytes patterned(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = std::uint8_t((index / 7) % 13 + 'a');
    }
    return bytes;
}

} // namespace

TEST_F(LzfseCommand, EncodedFilesDecodeBack)
{
    // The second stream decodes to far more than a guess from its size would give: the buffer
    // takes its size from the block headers.
    for (const Bytes& content : {patterned(3000), patterned(5 * 1024 * 1024)}) {
        write("in", content);
        ASSERT_EQ(run({"encode", path("in"), path("in.lzfse")}), 0) << errors();
        const Bytes stream = platform::readFile(path("in.lzfse"));
        EXPECT_LT(stream.size(), content.size());
        EXPECT_EQ(platform::compression::lzfseDecode(stream, content.size()), content);
        ASSERT_EQ(run({"decode", path("in.lzfse"), path("out")}), 0) << errors();
        EXPECT_EQ(platform::readFile(path("out")), content);
        EXPECT_EQ(errors(), "");
    }
}

TEST_F(LzfseCommand, DecodingStopsAtTheCap)
{
    const Bytes content = patterned(100000);
    write("in.lzfse", platform::compression::lzfseEncode(content));
    // A cap equal to the content's 100000 bytes decodes it; one byte less is refused with the cap
    // in the message.
    EXPECT_EQ(run({"decode", path("in.lzfse"), path("out")}, content.size()), 0) << errors();
    EXPECT_EQ(platform::readFile(path("out")), content);
    EXPECT_EQ(run({"decode", path("in.lzfse"), path("capped")}, content.size() - 1), 1);
    EXPECT_NE(errors().find("cap of 99999 bytes"), std::string::npos) << errors();
    // A refused decode leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(path("capped")));
}

TEST_F(LzfseCommand, BadInputFailsWithAMessage)
{
    write("garbage", Bytes{'n', 'o', 't', ' ', 'l', 'z', 'f', 's', 'e'});
    write("empty", Bytes{});
    const Bytes stream = platform::compression::lzfseEncode(patterned(20000));
    Bytes truncated = stream;
    // Half the stream, cut off mid-block.
    truncated.resize(truncated.size() / 2);
    write("truncated", truncated);
    // Block headers that state one byte less or more than the block decodes to.
    for (const int change : {-1, 1}) {
        Bytes lying = stream;
        // Changing this byte by -1 and +1 gives the files lying-1 and lying1.
        lying[4] = std::uint8_t(lying[4] + change);
        write("lying" + std::to_string(change), lying);
    }
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"decode", path("garbage"), path("out")}, 1, "is not a valid LZFSE stream"},
        {{"decode", path("truncated"), path("out")}, 1, "is not a valid LZFSE stream"},
        {{"decode", path("lying-1"), path("out")}, 1, "is not a valid LZFSE stream"},
        {{"decode", path("lying1"), path("out")}, 1, "is not a valid LZFSE stream"},
        {{"decode", path("missing"), path("out")}, 1, "cannot read"},
        {{"encode", path("empty"), path("out")}, 1, "is empty"},
        {{"encode", path("garbage"), path("no-such-folder/out")}, 1, "cannot write"},
        {{"decode", path("garbage")}, 2, "lzfse: OUT is required"},
        {{"compress", path("garbage"), path("out")}, 2, "unknown command compress"},
    };
    for (const auto& bad : cases) {
        const std::vector<std::string_view> arguments(bad.arguments.begin(), bad.arguments.end());
        // The message is the failure text, so a wrong status shows which case failed.
        EXPECT_EQ(run(arguments), bad.status) << bad.message;
        EXPECT_NE(errors().find(bad.message), std::string::npos) << errors();
    }
    // None of the failing cases, including the one that wrote to a missing folder, left the output
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(path("out")));
}
