/*
 * Tests the archive reader, first against an archive the writer packs from two files and then
 * against copies damaged in the header, the manifest or a blob. Each case writes its bytes to a
 * scratch file and asks extractEntryData for an entry, expecting either the original bytes or no
 * answer. One test checks that reading the layout through a file descriptor and decoding it from
 * all the bytes agree case by case. Another checks that manifest keys the reader does not act on
 * leave the result unchanged.
 */
#include "ArchiveTestSupport.h"
#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/RegularFileReader.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <sys/stat.h>

using namespace archive_test;
using platform::json::Value;
using Streamer = TeskTWPakBinaryArchiveStreamerV1085;

namespace {

// An archive of two entries, "board.twmesh" then "dice.twmesh", written by the writer itself.
class ArchiveReader : public ScratchFolderTest {
protected:
    // The archive is written through the same packFilesToTWPak call a caller would use, then read
    // back whole so that each test can edit its own copy.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        Streamer::packFilesToTWPak(
            {writeFile("board.twmesh", m_board), writeFile("dice.twmesh", m_dice)},
            pathOf("pack.twpak"), nullptr);
        m_archive = readAll(pathOf("pack.twpak"));
    }

    // Writes the bytes as an archive of their own and asks it for `name`.
    std::optional<Bytes> extractFrom(const Bytes& archive, std::string_view name) const
    {
        // Every call overwrites the same scratch file, so the cases within a test run one after
        // another against fresh bytes.
        const std::filesystem::path path = pathOf("edited.twpak");
        writeAll(path, archive);
        return Streamer::extractEntryData(name, path);
    }

    // The two entries have different lengths, so a blob served under the wrong name could not
    // equal the expected bytes.
    const Bytes m_board = compressibleBytes(30'000, 11);
    const Bytes m_dice = compressibleBytes(12'000, 12);
    Bytes m_archive;
};

// Returns a reference into the manifest, so edits land in place. A missing name throws, which
// fails the test instead of silently editing nothing.
Value& entryNamed(Value& manifest, std::string_view name)
{
    for (Value& entry : manifest["entries"]) {
        if (entry["name"] == name) {
            return entry;
        }
    }
    throw std::logic_error("no such entry");
}

std::string upperCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return std::toupper(character); });
    return text;
}

struct ManifestEdit {
    std::string_view name;
    std::function<void(Value&)> edit;
};

struct DamagedArchive {
    std::string_view name;
    Bytes archive;
    std::string_view entry;
};

// Archives cut short or damaged in the header or manifest, each with an entry it cannot serve.
std::vector<DamagedArchive> damagedArchives(const Bytes& archive)
{
    Bytes badMagic = archive;
    badMagic[0] = 'X';
    Bytes manifestPastEnd = archive;
    // The length field is set one byte beyond what the file holds after the header. For example, a
    // 1000-byte archive gets 993, written into bytes 4 to 7 with the least significant byte first.
    const auto pastEnd = static_cast<std::uint32_t>(archive.size() - 8 + 1);
    for (int index = 0; index < 4; ++index) {
        manifestPastEnd[4 + index] = static_cast<std::uint8_t>(pastEnd >> (8 * index));
    }
    // Dropping the last byte cuts only the last blob, which belongs to dice, since board's blob
    // lies wholly before it.
    Bytes lastBlobShort(archive.begin(), archive.end() - 1);

    return {
        {"11 bytes", Bytes(archive.begin(), archive.begin() + 11), "board"},
        {"12 bytes and an empty manifest", assembleArchive("", bytesOf("abcd")), "board"},
        {"first byte not T", badMagic, "board"},
        {"manifest length past the end", manifestPastEnd, "board"},
        {"manifest not JSON", assembleArchive("{\"magic\":", splitArchive(archive).payload),
         "board"},
        {"last blob one byte past the end", lastBlobShort, "dice"},
        {"empty file", {}, "board"},
    };
}

} // namespace

TEST_F(ArchiveReader, RefusesDamagedHeadersAndShortFiles)
{
    // Each case asks for the entry its damage should make unservable.
    for (const DamagedArchive& testCase : damagedArchives(m_archive)) {
        EXPECT_EQ(extractFrom(testCase.archive, testCase.entry), std::nullopt) << testCase.name;
    }
    // The short file still serves the entry that lies wholly inside it.
    EXPECT_EQ(extractFrom(Bytes(m_archive.begin(), m_archive.end() - 1), "board"), m_board);
}

// The writer's check reads the layout and each blob from the file without reading all of it;
// it must see what a reader of the whole file sees.
TEST_F(ArchiveReader, ReadsTheSameLayoutFromTheFileAsFromAllItsBytes)
{
    // Adding the intact archive means the comparison also covers real blob ranges, not only
    // refusals.
    std::vector<DamagedArchive> archives = damagedArchives(m_archive);
    archives.push_back({"intact", m_archive, "dice"});
    for (const DamagedArchive& testCase : archives) {
        SCOPED_TRACE(testCase.name);
        const std::filesystem::path path = pathOf("layout.twpak");
        writeAll(path, testCase.archive);
        const platform::FileDescriptor file = platform::openForReading(path);
        const std::optional<twpak::ArchiveLayout> fromFile =
            twpak::readArchiveLayout(file, testCase.archive.size());
        const std::optional<twpak::ArchiveLayout> fromBytes =
            twpak::decodeArchiveLayout(testCase.archive);
        // Both readers must agree on refusal before the fields below are compared.
        ASSERT_EQ(fromFile.has_value(), fromBytes.has_value());
        if (!fromFile) {
            continue;
        }
        EXPECT_EQ(fromFile->payloadStart, fromBytes->payloadStart);
        ASSERT_EQ(fromFile->manifest.entries.size(), fromBytes->manifest.entries.size());
        for (const TeskTWPakEntryV1085& entry : fromFile->manifest.entries) {
            const std::optional<twpak::BlobRange> range =
                twpak::entryBlobRange(testCase.archive.size(), *fromFile, entry);
            const std::optional<std::span<const std::uint8_t>> blob =
                twpak::entryBlob(testCase.archive, *fromBytes, entry);
            ASSERT_EQ(range.has_value(), blob.has_value()) << entry.name;
            if (range) {
                // The file range's start must point at the same byte where the in-memory span
                // begins.
                EXPECT_EQ(testCase.archive.data() + range->start, blob->data());
                EXPECT_EQ(range->length, blob->size());
            }
        }
    }
    // A size beyond the cap is refused before anything is read, and a file that ends before
    // the size it was said to have holds no layout.
    const platform::FileDescriptor whole = platform::openForReading(pathOf("pack.twpak"));
    // The size alone is enough to refuse this, since the file itself is far smaller than the cap.
    EXPECT_FALSE(twpak::readArchiveLayout(whole, twpak::maximumArchiveBytes + 1));
    // Only the first 12 bytes survive, so the full archive size passed below promises more than
    // the file holds.
    const std::vector<std::uint8_t> header(m_archive.begin(), m_archive.begin() + 12);
    writeAll(pathOf("header-only.twpak"), header);
    EXPECT_FALSE(twpak::readArchiveLayout(platform::openForReading(pathOf("header-only.twpak")),
                                          m_archive.size()));
}

TEST_F(ArchiveReader, RefusesManifestsWithMissingKeysOrUntrustworthySizes)
{
    // The largest int64 as an offset or length would make a plain sum wrap around, so these cases
    // exercise entryBlobRange's checks against what is left of the file.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    ArchiveParts parts = splitArchive(m_archive);
    // Example: a 5000-byte payload with a 3000-byte board blob gives 2001, which would make board
    // end at 5001, one byte past the payload.
    const std::int64_t boardEnd =
        std::ssize(parts.payload) -
        entryNamed(parts.manifest, "board.twmesh")["compressedBytes"].get<std::int64_t>() + 1;
    struct BoardField {
        std::string_view name;
        std::string key;
        Value value;
    };
    // Each case changes one key of board's entry and expects no answer. The fractional, text and
    // beyond-64-bit values exercise the size parsing rather than the range checks.
    const std::vector<BoardField> fields = {
        {"negative payloadOffset", "payloadOffset", -1},
        {"negative compressedBytes", "compressedBytes", -5},
        {"negative uncompressedBytes", "uncompressedBytes", -1},
        {"fractional uncompressedBytes", "uncompressedBytes", 30000.5},
        {"size as text", "compressedBytes", "100"},
        {"size beyond 64 bits", "uncompressedBytes", 1.0e20},
        {"offset that wraps around", "payloadOffset", largest},
        {"length that wraps around", "compressedBytes", largest},
        {"blob one byte past the end", "payloadOffset", boardEnd},
        {"entry beyond the size cap", "uncompressedBytes", twpak::maximumEntryBytes + 1},
    };
    for (const BoardField& field : fields) {
        // Each edit starts from the intact archive, so the cases do not pile up.
        const Bytes edited = withEditedManifest(
            m_archive, [&](Value& m) { entryNamed(m, "board.twmesh")[field.key] = field.value; });
        EXPECT_EQ(extractFrom(edited, "board"), std::nullopt) << field.name;
    }

    const std::vector<ManifestEdit> edits = {
        {"manifest lacks compressionAlgorithm",
         [](Value& m) {
             m.erase("compressionAlgorithm");
         }},
        {"manifest lacks entries",
         [](Value& m) {
             m.erase("entries");
         }},
        {"entry lacks sha256Hex",
         [](Value& m) {
             entryNamed(m, "board.twmesh").erase("sha256Hex");
         }},
        {"total beyond the cap",
         [](Value& m) {
             // Each copy passes the per-entry check on its own, so only the running total can
             // refuse this manifest, even though board itself is untouched.
             Value huge = entryNamed(m, "dice.twmesh");
             huge["name"] = "huge.twmesh";
             huge["uncompressedBytes"] = twpak::maximumEntryBytes;
             for (int copy = 0; copy < 4; ++copy) {
                 m["entries"].push_back(huge);
             }
         }},
    };
    for (const ManifestEdit& edit : edits) {
        EXPECT_EQ(extractFrom(withEditedManifest(m_archive, edit.edit), "board"), std::nullopt)
            << edit.name;
    }
}

TEST_F(ArchiveReader, RefusesBlobsThatDoNotMatchTheirDigest)
{
    // Wraps an edit of board's entry into an edit of the whole manifest.
    const auto editBoard = [](std::function<void(Value&)> edit) {
        return [edit](Value& m) {
            edit(entryNamed(m, "board.twmesh"));
        };
    };
    // With one byte fewer, decoding fills the buffer and only the digest refuses the result. With
    // one byte more, the decoder falls short of the expected size.
    const auto sizeChangedBy = [](std::int64_t change) {
        return [change](Value& board) {
            board["uncompressedBytes"] = board["uncompressedBytes"].get<std::int64_t>() + change;
        };
    };
    const std::vector<ManifestEdit> edits = {
        {"one hex digit changed", editBoard([](Value& board) {
             std::string digest = board["sha256Hex"];
             // The digit at index 10 is swapped between 0 and 1 (any other digit becomes 0), so
             // the digest always changes while keeping its length and hex form.
             digest[10] = digest[10] == '0' ? '1' : '0';
             board["sha256Hex"] = digest;
         })},
        {"upper-case digest",
         editBoard([](Value& board) { board["sha256Hex"] = upperCased(board["sha256Hex"]); })},
        {"decodes to one byte less", editBoard(sizeChangedBy(-1))},
        {"decodes to one byte more", editBoard(sizeChangedBy(+1))},
        {"blob starts one byte late", editBoard([](Value& board) {
             // The blob now starts one byte into the payload but ends where it did, so its first
             // compressed byte is skipped.
             board["payloadOffset"] = 1;
             board["compressedBytes"] = board["compressedBytes"].get<std::int64_t>() - 1;
         })},
    };
    for (const ManifestEdit& edit : edits) {
        EXPECT_EQ(extractFrom(withEditedManifest(m_archive, edit.edit), "board"), std::nullopt)
            << edit.name;
    }

    // Damage inside the blob itself: whatever it decodes to, it is not handed out.
    for (const std::size_t position : {std::size_t{0}, std::size_t{40}, std::size_t{400}}) {
        ArchiveParts parts = splitArchive(m_archive);
        // XOR with a nonzero mask always changes the byte. Position 0 is the start of board's
        // blob, which comes first in the payload.
        parts.payload.at(position) ^= 0x5a;
        EXPECT_EQ(extractFrom(assembleArchive(parts), "board"), std::nullopt) << position;
    }
}

TEST_F(ArchiveReader, IgnoresWhatItDoesNotInterpret)
{
    // The manifest's version, algorithm name and magic text are read but not acted on, and extra
    // keys are never read, so board must still come back unchanged.
    const std::vector<ManifestEdit> edits = {
        {"other version",
         [](Value& m) {
             m["version"] = 7;
         }},
        {"hero-kit version",
         [](Value& m) {
             m["version"] = 1085;
         }},
        {"other algorithm name",
         [](Value& m) {
             m["compressionAlgorithm"] = "zip";
         }},
        {"other magic text",
         [](Value& m) {
             m["magic"] = "nope";
         }},
        {"unknown keys",
         [](Value& m) {
             m["comment"] = "added";
             entryNamed(m, "board.twmesh")["extra"] = Value::array({1, 2});
         }},
        {"keys in another order",
         [](Value& m) {
             // Both the manifest and each entry are rebuilt with their keys inserted last to
             // first.
             Value reordered = Value::object();
             for (auto item = m.rbegin(); item != m.rend(); ++item) {
                 reordered[item.key()] = item.value();
             }
             for (Value& entry : reordered["entries"]) {
                 Value entryReordered = Value::object();
                 for (auto item = entry.rbegin(); item != entry.rend(); ++item) {
                     entryReordered[item.key()] = item.value();
                 }
                 entry = entryReordered;
             }
             m = reordered;
         }},
    };
    for (const ManifestEdit& edit : edits) {
        EXPECT_EQ(extractFrom(withEditedManifest(m_archive, edit.edit), "board"), m_board)
            << edit.name;
    }
}

TEST_F(ArchiveReader, AnswersNothingForFilesThatAreNoArchive)
{
    // A missing file, an empty name, a folder and a FIFO must all produce no answer instead of an
    // exception.
    EXPECT_EQ(Streamer::extractEntryData("board", pathOf("missing.twpak")), std::nullopt);
    EXPECT_EQ(Streamer::extractEntryData("board", pathOf("")), std::nullopt);
    std::filesystem::create_directories(pathOf("folder.twpak"));
    EXPECT_EQ(Streamer::extractEntryData("board", pathOf("folder.twpak")), std::nullopt);
    // A FIFO without a writer must not block the reader.
    ASSERT_EQ(::mkfifo(pathOf("pipe.twpak").c_str(), 0600), 0);
    EXPECT_EQ(Streamer::extractEntryData("board", pathOf("pipe.twpak")), std::nullopt);
    // The intact archive has no entry called chair, with or without the extension, so it answers
    // nothing.
    EXPECT_EQ(Streamer::extractEntryData("chair", pathOf("pack.twpak")), std::nullopt);
}

TEST_F(ArchiveReader, DecodesTheLayoutOfAWrittenArchive)
{
    const std::optional<twpak::ArchiveLayout> layout = twpak::decodeArchiveLayout(m_archive);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->manifest.magic, "TWAK");
    EXPECT_EQ(layout->manifest.version, 1165);
    EXPECT_EQ(layout->manifest.compressionAlgorithm, "LZFSE");
    ASSERT_EQ(layout->manifest.entries.size(), 2u);
    const TeskTWPakEntryV1085& dice = layout->manifest.entries[1];
    // Blobs are packed back to back from offset 0, so dice's offset equals board's compressed
    // length.
    EXPECT_EQ(dice.payloadOffset, layout->manifest.entries[0].compressedBytes);
    const std::optional<std::span<const std::uint8_t>> blob =
        twpak::entryBlob(m_archive, *layout, dice);
    ASSERT_TRUE(blob);
    // The first blob starts right after the manifest; the last one ends with the file.
    EXPECT_EQ(layout->payloadStart + dice.payloadOffset + dice.compressedBytes, m_archive.size());
    // The span from entryBlob points into the given bytes themselves: it ends exactly where the
    // archive buffer does.
    EXPECT_EQ(blob->data() + blob->size(), m_archive.data() + m_archive.size());
}
