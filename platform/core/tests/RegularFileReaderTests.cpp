/*
 * Exercises the bounded file readers: whole-file reads as bytes, as text, of the size seen at
 * opening, and into a reused buffer, plus positional reads on an open FileDescriptor. The bound is
 * inclusive: a 12-byte file reads with bound 12 and fails with 11. All readers must refuse FIFOs,
 * folders, missing paths and devices without waiting. FinalLink::refuse rejects only a symbolic
 * link in the last place of the path.
 */
#include "platform/core/RegularFileReader.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Binary mode writes the bytes unchanged, and the path is returned so the call can sit inside
// another expression.
fs::path writeFile(const fs::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(RegularFileReader, ReadsWholeFilesUpToTheBoundInEveryMode)
{
    TemporaryFolder folder;
    const fs::path empty = writeFile(folder.path() / "empty", "");
    const fs::path file = writeFile(folder.path() / "file", "twelve bytes");

    EXPECT_EQ(platform::readRegularFile(empty, 0), std::vector<std::uint8_t>{});
    EXPECT_EQ(platform::readRegularFileText(empty, 0), std::string());
    EXPECT_EQ(platform::readRegularFileOfOpeningSize(empty, 0), std::vector<std::uint8_t>{});

    EXPECT_EQ(platform::readRegularFile(file, 12), bytesOf("twelve bytes"));
    EXPECT_EQ(platform::readRegularFileText(file, 12), "twelve bytes");
    EXPECT_EQ(platform::readRegularFileOfOpeningSize(file, 12), bytesOf("twelve bytes"));

    EXPECT_FALSE(platform::readRegularFile(file, 11));
    EXPECT_FALSE(platform::readRegularFileText(file, 11));
    EXPECT_FALSE(platform::readRegularFileOfOpeningSize(file, 11));
}

// After a 204800-byte read, the same buffer must hold exactly the 5 bytes of the next file and
// then nothing for the empty one, so it has to be resized, not just overwritten. Its contents
// after the two failing calls are not checked.
TEST(RegularFileReader, AReusedBufferHoldsOnlyTheLastFileRead)
{
    TemporaryFolder folder;
    const std::string large(200 * 1024, 'L');
    const fs::path largeFile = writeFile(folder.path() / "large", large);
    const fs::path shortFile = writeFile(folder.path() / "short", "short");
    const fs::path empty = writeFile(folder.path() / "empty", "");

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(platform::readRegularFileInto(largeFile, large.size(), bytes));
    EXPECT_EQ(bytes, bytesOf(large));
    ASSERT_TRUE(platform::readRegularFileInto(shortFile, 5, bytes));
    EXPECT_EQ(bytes, bytesOf("short"));
    ASSERT_TRUE(platform::readRegularFileInto(empty, 0, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(platform::readRegularFileInto(largeFile, large.size() - 1, bytes));
    EXPECT_FALSE(platform::readRegularFileInto(folder.path(), 1024, bytes));
}

// With a 4-byte buffer, offset 6 reads bytes 6 to 9 and ends exactly at the end of the file.
// Offset 7 would need a tenth byte, so it fails. 2^63 does not fit in a signed file offset and
// must fail as well.
TEST(RegularFileReader, ReadsAtAnOffsetOnlyWhatTheFileHolds)
{
    TemporaryFolder folder;
    const platform::FileDescriptor file =
        platform::openForReading(writeFile(folder.path() / "file", "0123456789"));
    std::vector<std::uint8_t> bytes(4);
    ASSERT_TRUE(platform::readExactlyAt(file, 3, bytes));
    EXPECT_EQ(bytes, bytesOf("3456"));
    ASSERT_TRUE(platform::readExactlyAt(file, 6, bytes));
    EXPECT_EQ(bytes, bytesOf("6789"));
    EXPECT_FALSE(platform::readExactlyAt(file, 7, bytes)) << "the file ends first";
    EXPECT_FALSE(platform::readExactlyAt(file, std::uint64_t{1} << 63, bytes));
    // The position is the file's own: a read from it starts at the beginning still.
    ASSERT_TRUE(platform::readExactly(file, bytes));
    EXPECT_EQ(bytes, bytesOf("0123"));
}

// Opening a FIFO with no writer could block, a folder has no file contents, a missing path cannot
// be opened, and /dev/zero never ends. regularFileSize must also fail on the descriptor each of
// these gives.
TEST(RegularFileReader, RefusesWhatIsNoRegularFileWithoutBlocking)
{
    TemporaryFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<fs::path> refused = {fifo, folder.path(), folder.path() / "missing",
                                           "/dev/zero"};
    for (const fs::path& path : refused) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(platform::readRegularFile(path, 1024));
        EXPECT_FALSE(platform::readRegularFileText(path, 1024));
        EXPECT_FALSE(platform::readRegularFileOfOpeningSize(path, 1024));
        EXPECT_FALSE(platform::regularFileSize(platform::openForReading(path)));
    }
}

// By default the link alias.json is followed, while FinalLink::refuse rejects it both when reading
// and when opening. The target itself and a path through the linked folder still read normally.
TEST(RegularFileReader, RefusesAFinalSymbolicLinkOnlyWhenAsked)
{
    TemporaryFolder folder;
    const fs::path victim = writeFile(folder.path() / "victim.json", "secret");
    const fs::path alias = folder.path() / "alias.json";
    fs::create_symlink(victim, alias);
    fs::create_directory(folder.path() / "real");
    fs::create_directory_symlink(folder.path() / "real", folder.path() / "linked");
    writeFile(folder.path() / "real" / "file", "inside");
    const fs::path throughLinkedFolder = folder.path() / "linked" / "file";

    EXPECT_EQ(platform::readRegularFileText(alias, 64), "secret");
    EXPECT_FALSE(platform::readRegularFileText(alias, 64, platform::FinalLink::refuse));
    EXPECT_FALSE(platform::openForReading(alias, platform::FinalLink::refuse).isOpen());
    EXPECT_EQ(platform::readRegularFileText(victim, 64, platform::FinalLink::refuse), "secret");
    // Only the last place of the path is held to it.
    EXPECT_EQ(platform::readRegularFileText(throughLinkedFolder, 64, platform::FinalLink::refuse),
              "inside");
}

// 300 * 1024 is 307200 bytes, and regularFileSize must report exactly that count.
TEST(RegularFileReader, ReadsLargeFilesThatOutgrowTheFirstBuffer)
{
    TemporaryFolder folder;
    const std::string contents(300 * 1024, 'x');
    const fs::path file = writeFile(folder.path() / "large", contents);
    EXPECT_EQ(platform::readRegularFileText(file, contents.size()), contents);
    EXPECT_EQ(platform::regularFileSize(platform::openForReading(file)), contents.size());
}
