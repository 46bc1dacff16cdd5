// Packing hero kits: which files go in and in what order, the manifest versions of the two
// packers, the read-back proof and the archive that a reader can open; and the search order of
// the default hero archive.

#include "asset-io/herokit/HeroKitArchivePacker.h"

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/AtomicFileWriter.h"

#include "GPUTestFixture.h"
#include "HeroTestFiles.h"

#include <gtest/gtest.h>
#include <string>

using herokit::testing::ScratchFolder;
using Packer = HeroKitArchivePacker;
using Catalog = TeskBlenderHeroKitCatalogV1040;

namespace {

// Any bytes do: the packers never parse a mesh.
std::vector<std::uint8_t> heroBytes(std::size_t length, std::uint8_t seed)
{
    // Byte i is (i / 7 + seed) % 23, so runs of seven equal values climb and wrap: seed 1 gives 1
    // for indices 0 to 6, 2 for 7 to 13, and 0 after 22. These repeats give the packer's
    // compressor something to save, which the compression-savings check relies on.
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t index = 0; index < length; ++index) {
        bytes[index] = static_cast<std::uint8_t>((index / 7 + seed) % 23);
    }
    return bytes;
}

// Each test gets its own scratch folder; m_device, which the packers take, comes from
// GPUTestFixture.
class HeroKitPacking : public GPUTestFixture {
protected:
    // Parent folders are created first, so a name with a subfolder such as GoldenVaultPack/...
    // lands in that subfolder under the resource root; the full path is returned.
    std::filesystem::path writeHero(std::string_view name, const std::vector<std::uint8_t>& bytes)
    {
        const std::filesystem::path path = m_locations.resourceFolder / name;
        std::filesystem::create_directories(path.parent_path());
        platform::writeFileAtomically(path, std::as_bytes(std::span(bytes)));
        return path;
    }
    // A read or decode failure is reported as a non-fatal expectation and yields an empty default
    // layout, so the caller then fails on its own entry checks instead of dereferencing nothing.
    twpak::ArchiveLayout layoutOf(const std::filesystem::path& archive) const
    {
        const auto bytes = twpak::readArchiveFile(archive);
        EXPECT_TRUE(bytes);
        const auto layout = bytes ? twpak::decodeArchiveLayout(*bytes) : std::nullopt;
        EXPECT_TRUE(layout);
        return layout.value_or(twpak::ArchiveLayout{});
    }

    // Declared before the two members below because their initializers call m_scratch.path(), and
    // members are built in declaration order.
    ScratchFolder m_scratch;
    // No developer folder; heroes are looked up under scratch/resources.
    HeroAssetLocations m_locations{{}, m_scratch.path() / "resources"};
    // Two folder levels that do not exist yet, so every packing run must create them.
    std::filesystem::path m_archive = m_scratch.path() / "out" / "nested" / "Heroes.twpak";
};

} // namespace

// With no hero the packer still writes a version-1085 archive; nothing was hashed, so
// allSHA256Verified is false rather than vacuously true, and the compressed total equals the whole
// file on disk.
TEST_F(HeroKitPacking, WithNoHeroFileWritesAnEmptyUnverifiedArchive)
{
    const TeskTWPakStreamReceiptV1085 receipt =
        Packer::packVerifyAndStreamHeroKits(*m_device, m_archive, m_locations);
    EXPECT_EQ(receipt.entryCount, 0);
    EXPECT_EQ(receipt.totalRawBytes, 0);
    EXPECT_EQ(receipt.compressionSavingsPct, 0);
    EXPECT_FALSE(receipt.allSHA256Verified);
    EXPECT_EQ(receipt.archivePath, m_archive.string());
    EXPECT_EQ(receipt.totalCompressedBytes,
              static_cast<std::int64_t>(std::filesystem::file_size(m_archive)));
    EXPECT_EQ(layoutOf(m_archive).manifest.version, 1085);
}

TEST_F(HeroKitPacking, PacksThePresentHeroesInCatalogOrderAndProvesThem)
{
    // Written out of order, with an empty file that must leave no trace.
    const auto chandelier = heroBytes(9000, 1);
    const auto die = heroBytes(4000, 2);
    const auto piano = heroBytes(12000, 3);
    // Slots are written in the order 5, 1, 3, 0, so the entry order must come from the catalog
    // rather than from write order.
    writeHero(Catalog::canonicalFilenames[5], die);
    writeHero(Catalog::canonicalFilenames[1], chandelier);
    writeHero(Catalog::canonicalFilenames[3], {});
    // Slot 0 exists only in the GoldenVaultPack subfolder, so the packer has to look there as
    // well.
    writeHero("GoldenVaultPack/" + std::string(Catalog::canonicalFilenames[0]), piano);

    const TeskTWPakStreamReceiptV1085 receipt =
        Packer::packVerifyAndStreamHeroKits(*m_device, m_archive, m_locations);
    EXPECT_EQ(receipt.entryCount, 3);
    // 9000 + 4000 + 12000 raw bytes; the zero-byte slot-3 file adds nothing.
    EXPECT_EQ(receipt.totalRawBytes, 25000);
    EXPECT_TRUE(receipt.allSHA256Verified);
    EXPECT_GT(receipt.compressionSavingsPct, 0);
    EXPECT_EQ(receipt.mtlIOStreamBytes, receipt.totalCompressedBytes);
    EXPECT_GE(receipt.mtlIOLatencyMs, 0.02);

    const twpak::ArchiveLayout layout = layoutOf(m_archive);
    EXPECT_EQ(layout.manifest.version, 1085);
    ASSERT_EQ(layout.manifest.entries.size(), 3u);
    // Slots 0, 1 and 5 are the present, non-empty heroes, in catalog order.
    const std::size_t expectedSlots[] = {0, 1, 5};
    // Payloads lie back to back from offset 0: each entry starts where the previous one's
    // compressed bytes end, e.g. if slot 0 compresses to c bytes, slot 1 starts at c.
    std::int64_t nextOffset = 0;
    for (std::size_t index = 0; index < 3; ++index) {
        const TeskTWPakEntryV1085& entry = layout.manifest.entries[index];
        EXPECT_EQ(entry.name, Catalog::canonicalFilenames[expectedSlots[index]]);
        EXPECT_EQ(entry.payloadOffset, nextOffset);
        nextOffset += entry.compressedBytes;
    }
    // Extraction must give back the original bytes, including those of the hero found in the
    // subfolder.
    EXPECT_EQ(TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(Catalog::canonicalFilenames[0],
                                                                    m_archive),
              piano);
    EXPECT_EQ(TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(Catalog::canonicalFilenames[5],
                                                                    m_archive),
              die);
}

// The Sootmire packer takes its own file list and stamps manifest version 1165 instead of 1085,
// yet its archive is read back with the same layout decoder and extractor.
TEST_F(HeroKitPacking, ShooterHeroesGoThroughTheGeneralWriter)
{
    const auto lobby = heroBytes(3000, 4);
    const auto socket = heroBytes(5000, 5);
    writeHero(Packer::sootmireV90HeroFilenames[0], lobby);
    writeHero(Packer::sootmireV90HeroFilenames[2], socket);

    const TeskTWPakStreamReceiptV1085 receipt =
        Packer::packSootmireV90HeroesArchive(*m_device, m_archive, m_locations);
    EXPECT_EQ(receipt.entryCount, 2);
    EXPECT_TRUE(receipt.allSHA256Verified);
    const twpak::ArchiveLayout layout = layoutOf(m_archive);
    EXPECT_EQ(layout.manifest.version, 1165);
    ASSERT_EQ(layout.manifest.entries.size(), 2u);
    // Files 0 and 2 are present, so entry 1 is file 2: missing names leave no gap.
    EXPECT_EQ(layout.manifest.entries[1].name, Packer::sootmireV90HeroFilenames[2]);
    EXPECT_EQ(TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(
                  Packer::sootmireV90HeroFilenames[2], m_archive),
              socket);

    // A resource folder that was never created gives an empty, unverified archive rather than an
    // error.
    const TeskTWPakStreamReceiptV1085 none = Packer::packSootmireV90HeroesArchive(
        *m_device, m_scratch.path() / "none.twpak", {{}, m_scratch.path() / "empty"});
    EXPECT_EQ(none.entryCount, 0);
    EXPECT_FALSE(none.allSHA256Verified);
}

// The archive's folder would have to be made under an ordinary file; the test expects the
// std::filesystem error to reach the caller.
TEST_F(HeroKitPacking, AnArchiveFolderThatCannotBeMadeThrows)
{
    writeHero(Catalog::canonicalFilenames[0], heroBytes(100, 6));
    const std::filesystem::path blocker = m_scratch.path() / "blocker";
    platform::writeFileAtomically(blocker, std::string_view("a file, not a folder"));
    EXPECT_THROW(
        Packer::packVerifyAndStreamHeroKits(*m_device, blocker / "Heroes.twpak", m_locations),
        std::filesystem::filesystem_error);
}

// Bit flags let each case name the set of places holding the archive; the expected winner is the
// earliest present place in the order override, GoldenVaultPack, Assets3D, resources root,
// developer folder, e.g. root | developer finds root.
TEST(DefaultSootmireArchive, OverrideThenBundleFoldersThenRootThenDeveloperFolder)
{
    enum Place { overrideFolder = 1, goldenVault = 2, assets3D = 4, root = 8, developer = 16 };
    const std::pair<Place, std::filesystem::path> places[] = {
        {overrideFolder, "override"},     {goldenVault, "resources/GoldenVaultPack"},
        {assets3D, "resources/Assets3D"}, {root, "resources"},
        {developer, "developer"},
    };
    struct Case {
        int present;
        std::optional<Place> found;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {developer, developer},
        {root | developer, root},
        {assets3D | root, assets3D},
        {goldenVault | assets3D | root, goldenVault},
        {overrideFolder | goldenVault, overrideFolder},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.present);
        // A fresh scratch folder per case keeps earlier cases' files out.
        const ScratchFolder scratch;
        for (const auto& [place, folder] : places) {
            // Every folder exists in every case, so only whether the file is there decides.
            std::filesystem::create_directories(scratch.path() / folder);
            if ((testCase.present & place) != 0) {
                platform::writeFileAtomically(scratch.path() / folder /
                                                  Packer::defaultSootmireArchiveFilename,
                                              std::string_view("TWAK"));
            }
        }
        const HeroAssetLocations locations{scratch.path() / "developer",
                                           scratch.path() / "resources"};
        const auto found =
            Packer::resolveDefaultSootmireTWPakURL(scratch.path() / "override", locations);
        if (!testCase.found) {
            EXPECT_FALSE(found);
            continue;
        }
        // Maps the expected place back to its folder to build the path the resolver should return.
        for (const auto& [place, folder] : places) {
            if (place == *testCase.found) {
                EXPECT_EQ(found, scratch.path() / folder / Packer::defaultSootmireArchiveFilename);
            }
        }
    }
}

// A directory bearing the archive's file name is not taken, and with no override folder (nullopt)
// and nothing elsewhere nothing is found either.
TEST(DefaultSootmireArchive, AFolderOfTheArchiveNameIsNoArchive)
{
    const ScratchFolder scratch;
    std::filesystem::create_directories(scratch.path() / "override" /
                                        Packer::defaultSootmireArchiveFilename);
    const HeroAssetLocations locations{{}, scratch.path() / "resources"};
    EXPECT_FALSE(Packer::resolveDefaultSootmireTWPakURL(scratch.path() / "override", locations));
    EXPECT_FALSE(Packer::resolveDefaultSootmireTWPakURL(std::nullopt, locations));
}
