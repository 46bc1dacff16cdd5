/*
 * Exercises packFilesToTWPak end to end in a fresh scratch folder per test. The tests check the
 * receipt's figures, the exact byte layout (header, compact manifest, back-to-back LZFSE blobs),
 * and the skipping of inputs that cannot be packed. They also cover an empty input list, atomic
 * replacement of an earlier archive, duplicate entry names, and the three error paths that throw.
 * Entries are read back through extractEntryData, and the raw layout is inspected with
 * splitArchive from the support helpers.
 */
#include "ArchiveTestSupport.h"
#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/compression/Lzfse.h"
#include "platform/crypto/Sha256.h"

#include <cmath>
#include <sys/stat.h>

using namespace archive_test;
using Streamer = TeskTWPakBinaryArchiveStreamerV1085;

namespace {

class ArchiveWriter : public ScratchFolderTest {};

// Reads an integer manifest field so that offsets and sizes can be compared and summed as
// std::int64_t.
std::int64_t integerAt(const platform::json::Value& object, std::string_view key)
{
    return platform::json::require<std::int64_t>(object, key);
}

} // namespace

TEST_F(ArchiveWriter, PacksFilesInOrderAndEveryEntryReadsBack)
{
    const Bytes board = compressibleBytes(50'000, 1);
    const Bytes dice = compressibleBytes(3'000, 2);
    const Bytes note = bytesOf("x");
    // The nested folder does not exist yet, so this also checks that the packer creates it.
    const std::filesystem::path archive = pathOf("vault/nested/pack.twpak");

    const TeskTWPakStreamReceiptV1085 receipt = Streamer::packFilesToTWPak(
        {writeFile("loose/board.twmesh", board), writeFile("loose/dice.twmesh", dice),
         writeFile("loose/note.txt", note)},
        archive, nullptr);

    EXPECT_EQ(receipt.archivePath, archive.string());
    EXPECT_EQ(receipt.entryCount, 3);
    // 50,000 + 3,000 + 1 bytes of input.
    EXPECT_EQ(receipt.totalRawBytes, 53'001);
    // The receipt's compressed total is the whole archive file, header and manifest included, not
    // just the sum of the blobs.
    EXPECT_EQ(receipt.totalCompressedBytes, std::int64_t(std::filesystem::file_size(archive)));
    EXPECT_TRUE(receipt.allSHA256Verified);
    EXPECT_GT(receipt.compressionSavingsPct, 50.0);

    EXPECT_EQ(Streamer::extractEntryData("board.twmesh", archive), board);
    // Lookup by stem: "board" matches "board.twmesh" because ".twmesh" is appended when trying the
    // second name.
    EXPECT_EQ(Streamer::extractEntryData("board", archive), board);
    EXPECT_EQ(Streamer::extractEntryData("dice", archive), dice);
    EXPECT_EQ(Streamer::extractEntryData("note.txt", archive), note);
    // Only ".twmesh" is appended, so the stem "note" does not find "note.txt".
    EXPECT_EQ(Streamer::extractEntryData("note", archive), std::nullopt);
}

TEST_F(ArchiveWriter, LaysOutHeaderCompactManifestAndContiguousBlobs)
{
    const std::vector<Bytes> contents = {compressibleBytes(20'000, 3), bytesOf("seven b"),
                                         compressibleBytes(70'000, 4)};
    std::vector<std::filesystem::path> files;
    for (std::size_t index = 0; index < contents.size(); ++index) {
        files.push_back(writeFile("m" + std::to_string(index) + ".twmesh", contents[index]));
    }
    const std::filesystem::path archive = pathOf("pack.twpak");
    Streamer::packFilesToTWPak(files, archive, nullptr);

    const Bytes bytes = readAll(archive);
    // Guards the header reads below so a short file fails the assertion instead of indexing out of
    // range.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), bytesOf("TWAK"));
    // Decoded by hand here, rather than through splitArchive, to check the raw header bytes
    // themselves.
    const std::uint32_t manifestLength =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    const std::string manifestText(bytes.begin() + 8, bytes.begin() + 8 + manifestLength);
    EXPECT_TRUE(manifestText.starts_with(
        R"({"magic":"TWAK","version":1165,"compressionAlgorithm":"LZFSE","entries":[)"
        R"({"name":"m0.twmesh","uncompressedBytes":20000,"compressedBytes":)"))
        << manifestText;
    // No space or newline anywhere shows the manifest was written in compact form.
    EXPECT_EQ(manifestText.find_first_of(" \n"), std::string::npos);

    const ArchiveParts parts = splitArchive(bytes);
    const platform::json::Value& entries = parts.manifest["entries"];
    ASSERT_EQ(entries.size(), contents.size());
    // Offsets count from the start of the payload, not of the file, so the first blob is at 0 and
    // each next one starts where the previous ended.
    std::int64_t expectedOffset = 0;
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const platform::json::Value& entry = entries[index];
        EXPECT_EQ(integerAt(entry, "payloadOffset"), expectedOffset);
        EXPECT_EQ(integerAt(entry, "uncompressedBytes"), std::ssize(contents[index]));
        EXPECT_EQ(entry["sha256Hex"], platform::crypto::sha256Hex(contents[index]));
        // Each blob is one complete LZFSE stream on its own.
        const auto blobBegin = parts.payload.begin() + expectedOffset;
        // The blob is sliced using only the manifest's offset and compressedBytes, then decoded
        // alone to the expected size, which proves blobs do not depend on one another.
        const Bytes blob(blobBegin, blobBegin + integerAt(entry, "compressedBytes"));
        EXPECT_EQ(platform::compression::lzfseDecode(blob, contents[index].size()),
                  contents[index]);
        expectedOffset += integerAt(entry, "compressedBytes");
    }
    // The file ends exactly with the last blob.
    EXPECT_EQ(expectedOffset, std::ssize(parts.payload));
}

TEST_F(ArchiveWriter, SkipsFilesThatCannotBePacked)
{
    const Bytes first = compressibleBytes(5'000, 5);
    const Bytes second = compressibleBytes(9'000, 6);
    const std::filesystem::path fifo = pathOf("pipe.twmesh");
    // Opening a FIFO for reading blocks until a writer appears, so this case would hang the test
    // if the packer opened non-regular files.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(pathOf("folder.twmesh"));
    // Sparse, so the test does not write a quarter of a gigabyte.
    const std::filesystem::path oversized = writeFile("huge.twmesh", bytesOf("h"));
    // One byte over the entry cap; the resize makes a sparse file, so the size check is reached
    // without writing the data.
    std::filesystem::resize_file(oversized, twpak::maximumEntryBytes + 1);

    const std::filesystem::path archive = pathOf("pack.twpak");
    const TeskTWPakStreamReceiptV1085 receipt = Streamer::packFilesToTWPak(
        {pathOf("missing.twmesh"), writeFile("empty.twmesh", {}), writeFile("first.twmesh", first),
         fifo, "/dev/zero", pathOf("folder.twmesh"), oversized, writeFile("second.twmesh", second)},
        archive, nullptr);

    EXPECT_EQ(receipt.entryCount, 2);
    // 5,000 + 9,000 bytes from the two files that were packed.
    EXPECT_EQ(receipt.totalRawBytes, 14'000);
    EXPECT_TRUE(receipt.allSHA256Verified);
    const ArchiveParts parts = splitArchive(readAll(archive));
    const platform::json::Value& entries = parts.manifest["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["name"], "first.twmesh");
    EXPECT_EQ(entries[1]["name"], "second.twmesh");
    // The second blob starts right after the first, so skipped files leave no gap in the payload.
    EXPECT_EQ(integerAt(entries[1], "payloadOffset"), integerAt(entries[0], "compressedBytes"));
    EXPECT_EQ(Streamer::extractEntryData("second", archive), second);
}

TEST_F(ArchiveWriter, EmptyListWritesAnArchiveWithoutEntries)
{
    const std::filesystem::path archive = pathOf("empty.twpak");
    const TeskTWPakStreamReceiptV1085 receipt = Streamer::packFilesToTWPak({}, archive, nullptr);

    const Bytes bytes = readAll(archive);
    const ArchiveParts parts = splitArchive(bytes);
    EXPECT_TRUE(parts.manifest["entries"].is_array());
    EXPECT_TRUE(parts.manifest["entries"].empty());
    EXPECT_TRUE(parts.payload.empty());

    const std::string manifestText = platform::json::encodeCompact(parts.manifest);
    EXPECT_EQ(receipt.entryCount, 0);
    EXPECT_EQ(receipt.totalRawBytes, 0);
    // With zero raw bytes the savings are reported as 0 rather than computed by dividing by zero.
    EXPECT_EQ(receipt.compressionSavingsPct, 0.0);
    // With no entries nothing was verified, so the flag is false rather than vacuously true.
    EXPECT_FALSE(receipt.allSHA256Verified);
    EXPECT_EQ(receipt.totalCompressedBytes, std::ssize(bytes));
    // An empty archive is just the 8 header bytes plus the manifest text.
    EXPECT_EQ(receipt.totalCompressedBytes, 8 + std::ssize(manifestText));
    // Without a device the receipt shows the fallback load of the whole archive in 0.2 ms.
    EXPECT_EQ(receipt.mtlIOStreamBytes, std::ssize(bytes));
    EXPECT_EQ(receipt.mtlIOLatencyMs, 0.2);
    // Bandwidth is MiB divided by seconds, and 0.2 ms is 0.0002 s, rounded to one decimal the way
    // the receipt rounds it.
    EXPECT_EQ(receipt.mtlIOBandwidthMBps,
              std::round(double(bytes.size()) / 1'048'576.0 / 0.0002 * 10.0) / 10.0);
}

TEST_F(ArchiveWriter, ReplacesTheEarlierArchiveWholeAndLeavesNoTemporaryFile)
{
    const std::filesystem::path archive = pathOf("vault/pack.twpak");
    Streamer::packFilesToTWPak({writeFile("old.twmesh", bytesOf("old mesh"))}, archive, nullptr);
    Streamer::packFilesToTWPak({writeFile("new.twmesh", bytesOf("new mesh"))}, archive, nullptr);

    EXPECT_EQ(Streamer::extractEntryData("old", archive), std::nullopt);
    EXPECT_EQ(Streamer::extractEntryData("new", archive), bytesOf("new mesh"));
    std::vector<std::filesystem::path> folderContents;
    for (const auto& item : std::filesystem::directory_iterator(pathOf("vault"))) {
        folderContents.push_back(item.path());
    }
    // Only the archive remains in the folder, so the replacement leaves no temporary file beside
    // it.
    EXPECT_EQ(folderContents, std::vector<std::filesystem::path>{archive});
}

TEST_F(ArchiveWriter, KeepsEqualNamesAndVerifiesOnlyWhenTheFirstMatchHoldsTheSameBytes)
{
    const Bytes first = bytesOf("first mesh bytes");
    const Bytes other = bytesOf("other mesh bytes");
    struct Case {
        std::string_view name;
        std::string_view secondFile;
        Bytes secondBytes;
        bool expectedVerified;
    };
    // Lookup returns the first match, so verifying the second entry reads the first one's bytes.
    // It passes only when both files hold the same bytes; "other" makes the digests differ.
    const std::vector<Case> cases = {
        {"same name, same bytes", "b/a.twmesh", first, true},
        {"same name, other bytes", "b/a.twmesh", other, false},
        // "a" is looked up as "a" or "a.twmesh", and "a.twmesh" comes first.
        {"name without the ending", "b/a", other, false},
    };
    for (const Case& testCase : cases) {
        const std::filesystem::path archive = pathOf("pack.twpak");
        const TeskTWPakStreamReceiptV1085 receipt = Streamer::packFilesToTWPak(
            {writeFile("a/a.twmesh", first), writeFile(testCase.secondFile, testCase.secondBytes)},
            archive, nullptr);
        EXPECT_EQ(receipt.entryCount, 2) << testCase.name;
        EXPECT_EQ(receipt.allSHA256Verified, testCase.expectedVerified) << testCase.name;
        EXPECT_EQ(Streamer::extractEntryData("a.twmesh", archive), first) << testCase.name;
        // The second file is removed so each case packs only its own pair; the archive itself is
        // overwritten by the next pack.
        std::filesystem::remove_all(pathOf("b"));
    }
}

TEST_F(ArchiveWriter, ThrowsWhenTheFolderCannotBeCreated)
{
    const std::filesystem::path blocker = writeFile("blocker", bytesOf("a file, not a folder"));
    const std::filesystem::path source = writeFile("a.twmesh", bytesOf("mesh"));
    // "blocker" is a regular file, so creating a folder inside it fails before any archive is
    // written.
    EXPECT_THROW(Streamer::packFilesToTWPak({source}, blocker / "vault" / "pack.twpak", nullptr),
                 std::filesystem::filesystem_error);
    // The failed pack must leave the file that blocked it untouched.
    EXPECT_EQ(readAll(blocker), bytesOf("a file, not a folder"));
}

TEST_F(ArchiveWriter, ThrowsWhenTheArchiveCannotBeWritten)
{
    // A non-empty folder where the archive should go cannot be replaced by a file.
    const std::filesystem::path archive = pathOf("pack.twpak");
    writeFile("pack.twpak/keep", bytesOf("kept"));
    const std::filesystem::path source = writeFile("a.twmesh", bytesOf("mesh"));
    EXPECT_THROW(Streamer::packFilesToTWPak({source}, archive, nullptr),
                 std::filesystem::filesystem_error);
    // The folder and its contents survive the failed pack.
    EXPECT_EQ(readAll(archive / "keep"), bytesOf("kept"));
}

TEST_F(ArchiveWriter, ThrowsWhenAFileNameCannotBeEncoded)
{
    // Linux file names are bytes; a manifest holds UTF-8 text only.
    const std::filesystem::path source = writeFile("\xff.twmesh", bytesOf("mesh"));
    const std::filesystem::path archive = pathOf("pack.twpak");
    EXPECT_THROW(Streamer::packFilesToTWPak({source}, archive, nullptr),
                 platform::json::EncodingError);
    // The encoding error comes before the archive is put in place, so nothing is left at the
    // target path.
    EXPECT_FALSE(std::filesystem::exists(archive));
}
