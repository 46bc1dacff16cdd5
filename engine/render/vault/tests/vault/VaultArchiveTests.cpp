/*
 * Tests how a VollaryMeshVault starts up from a vault folder of loose .twmesh files and its
 * test_vault.twpak archive. The start packs the listed loose files into the archive anew when the
 * archive differs in any entry, leaves it as it is when it already matches or when a loose file is
 * missing, and loads each mesh from its archive copy when that copy verifies, else from the loose
 * file. Helpers pack an archive directly with the streamer, spoil one entry's recorded digest and
 * cap file sizes to act as a full disk.
 */
#include "VaultTestSupport.h"

#include "engine/render/materials/VollaryPBRAndIBLBank.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vault_test;

namespace {

class VaultArchive : public VaultTest {
protected:
    std::filesystem::path archive() const { return m_vaultFolder / "test_vault.twpak"; }

    std::unique_ptr<VollaryMeshVault> makeVault(std::vector<std::string> stems)
    {
        return std::make_unique<VollaryMeshVault>(m_device,
                                                  specIn(m_vaultFolder, std::move(stems)));
    }

    // Packs the stems in the order given; that order is part of what the vault compares, as the
    // "another order" case shows.
    void packArchive(const std::vector<std::string>& stems)
    {
        std::vector<std::filesystem::path> files;
        for (const std::string& stem : stems) {
            files.push_back(m_vaultFolder / (stem + ".twmesh"));
        }
        TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak(files, archive(), nullptr);
    }
};

struct Expected {
    std::string stem;
    float height;
    bool fromArchive;
};

void expectMeshes(const VollaryMeshVault& vault, const std::vector<Expected>& expected)
{
    EXPECT_EQ(vault.meshes().size(), expected.size());
    for (const Expected& entry : expected) {
        const auto mesh = vault.mesh(entry.stem);
        ASSERT_NE(mesh, nullptr) << entry.stem;
        EXPECT_EQ(mesh->stem(), entry.stem);
        EXPECT_EQ(mesh->maxBounds().y, entry.height) << entry.stem;
        EXPECT_EQ(mesh->loadedFromTWPak(), entry.fromArchive) << entry.stem;
    }
}

// Spoils the recorded digest of one entry, keeping the manifest's length.
void spoilDigest(const std::filesystem::path& archive, std::string_view entryName)
{
    // The archive is treated as text only to locate the manifest; a byte in the entry data that
    // happens to match is not excluded.
    std::vector<std::uint8_t> bytes = fileBytes(archive);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t name = text.find("\"" + std::string(entryName) + "\"");
    ASSERT_NE(name, std::string::npos);
    // The entry's object starts at the last '{' before its quoted name; the digest key must lie
    // before the next '}' after the name, so the digest found belongs to this entry.
    const std::size_t entryStart = text.rfind('{', name);
    const std::string key = "\"sha256Hex\":\"";
    const std::size_t digest = text.find(key, entryStart);
    ASSERT_LT(digest, text.find('}', name));
    char& first = text[digest + key.size()];
    // A '0' becomes '1' and anything else becomes '0', so the digest always changes while the text
    // keeps its length and every later offset stays put.
    first = first == '0' ? '1' : '0';
    twms_test::writeFile(archive, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Lets no file of this process grow beyond a few bytes, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process; the handler is swapped before the limit is lowered for that reason.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        // Only the soft limit changes, so the hard limit is kept; isSet lets a test stop when
        // lowering it failed.
        m_isSet = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // The limit is restored before the handler, so no write can pass the limit while the
        // default handler is back.
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return m_isSet; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_isSet = false;
};

} // namespace

// With a device the vault builds its material bank, with a normal-height array and an environment
// texture.
TEST_F(VaultArchive, CreatesTheMaterialBank)
{
    const auto vault = makeVault({});
    ASSERT_NE(vault->pbrBank(), nullptr);
    EXPECT_NE(vault->pbrBank()->normalHeightArray(), nullptr);
    EXPECT_NE(vault->pbrBank()->hdriEnvTexture(), nullptr);
    EXPECT_EQ(vault->device(), m_device);
    EXPECT_EQ(vault->vaultDirectory(), m_vaultFolder);
}

// The inner scope ends the first vault before the loose file changes. At the second start Board's
// height 5 differs from the archived 1, so the archive is packed anew and its Board entry reads
// back as a box of height 5.
TEST_F(VaultArchive, RebuildsTheArchiveFromTheLooseFilesAtEveryStart)
{
    writeLooseMesh("Board", 1);
    writeLooseMesh("Checker", 2);
    {
        const auto vault = makeVault({"Board", "Checker"});
        ASSERT_TRUE(vault->twpakStreamReceipt().has_value());
        EXPECT_EQ(vault->twpakStreamReceipt()->entryCount, 2);
        EXPECT_TRUE(vault->twpakStreamReceipt()->allSHA256Verified);
        EXPECT_EQ(vault->twpakExtractedCount(), 2);
        expectMeshes(*vault, {{"Board", 1, true}, {"Checker", 2, true}});
    }
    // The next start packs the changed loose file anew.
    writeLooseMesh("Board", 5);
    const auto vault = makeVault({"Board", "Checker"});
    ASSERT_TRUE(vault->twpakStreamReceipt().has_value());
    EXPECT_EQ(vault->twpakExtractedCount(), 2);
    expectMeshes(*vault, {{"Board", 5, true}, {"Checker", 2, true}});
    EXPECT_EQ(TeskTWPakBinaryArchiveStreamerV1085::extractEntryData("Board", archive()),
              boxOfHeight(5));
}

// The same loose files pack into the same entries: the archive is read, never written again.
TEST_F(VaultArchive, LeavesAnArchiveThatAlreadyHoldsEveryLooseFileAsItIs)
{
    writeLooseMesh("Board", 1);
    writeLooseMesh("Checker", 2);
    makeVault({"Board", "Checker"});
    // An unchanged inode shows the file was not replaced; a kept archive also leaves no stream
    // receipt.
    struct stat packed {};
    ASSERT_EQ(::stat(archive().c_str(), &packed), 0);

    const auto vault = makeVault({"Board", "Checker"});
    struct stat kept {};
    ASSERT_EQ(::stat(archive().c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, packed.st_ino) << "the archive was replaced";
    EXPECT_FALSE(vault->twpakStreamReceipt().has_value());
    EXPECT_EQ(vault->twpakExtractedCount(), 2);
    expectMeshes(*vault, {{"Board", 1, true}, {"Checker", 2, true}});
}

// Whatever differs between the archive and the loose files, the next start packs it anew.
TEST_F(VaultArchive, PacksAnArchiveThatDiffersFromTheLooseFilesInAnyEntryAnew)
{
    // Each case lists two stems, so every repack holds two entries however many the old archive
    // held; Die is written as a loose file but only packed in the "an entry more" case.
    const struct Case {
        std::string_view what;
        std::vector<std::string> packedStems;
        std::vector<std::string> listedStems;
    } cases[] = {
        {"an entry fewer", {"Board"}, {"Board", "Checker"}},
        {"an entry more", {"Board", "Checker", "Die"}, {"Board", "Checker"}},
        {"another order", {"Checker", "Board"}, {"Board", "Checker"}},
    };
    // The loose files are rewritten in each case, and each packArchive call writes the archive
    // that case starts from.
    for (const Case& testCase : cases) {
        writeLooseMesh("Board", 1);
        writeLooseMesh("Checker", 2);
        writeLooseMesh("Die", 3);
        packArchive(testCase.packedStems);
        const auto vault = makeVault(testCase.listedStems);
        ASSERT_TRUE(vault->twpakStreamReceipt().has_value()) << testCase.what;
        EXPECT_EQ(vault->twpakStreamReceipt()->entryCount, 2) << testCase.what;
        EXPECT_EQ(vault->twpakExtractedCount(), 2) << testCase.what;
    }
}

// A kept archive whose entry no longer reads back is damaged: the mesh comes from its loose
// file, and the archive is packed anew for the next start.
TEST_F(VaultArchive, RepacksAKeptArchiveWhoseCopyFailsItsCheck)
{
    writeLooseMesh("Board", 1);
    writeLooseMesh("Checker", 2);
    packArchive({"Board", "Checker"});
    // A byte inside the last entry's stream, clear of its end-of-stream markers.
    std::vector<std::uint8_t> damaged = fileBytes(archive());
    damaged[damaged.size() - 24] ^= 0xff;
    twms_test::writeFile(archive(), damaged);

    const auto vault = makeVault({"Board", "Checker"});
    // Only Board's copy reads back; Checker comes from its loose file, and the repacked archive
    // holds Checker again and verifies.
    EXPECT_EQ(vault->twpakExtractedCount(), 1);
    expectMeshes(*vault, {{"Board", 1, true}, {"Checker", 2, false}});
    ASSERT_TRUE(vault->twpakStreamReceipt().has_value());
    EXPECT_TRUE(vault->twpakStreamReceipt()->allSHA256Verified);
    EXPECT_EQ(TeskTWPakBinaryArchiveStreamerV1085::extractEntryData("Checker", archive()),
              boxOfHeight(2));
}

// Checker's loose file is gone and Missing has none, so the archive is kept byte for byte. Board
// comes from its archive copy of height 1 although its loose file now says 5; Die, absent from the
// archive, is loaded loose; Missing yields no mesh, so three meshes in all.
TEST_F(VaultArchive, WithALooseFileMissingLeavesTheArchiveAndPrefersItsCopies)
{
    writeLooseMesh("Board", 1);
    writeLooseMesh("Checker", 2);
    packArchive({"Board", "Checker"});
    const std::vector<std::uint8_t> packed = fileBytes(archive());

    std::filesystem::remove(m_vaultFolder / "Checker.twmesh");
    writeLooseMesh("Board", 5);
    writeLooseMesh("Die", 3);
    const auto vault = makeVault({"Board", "Checker", "Die", "Missing"});
    EXPECT_FALSE(vault->twpakStreamReceipt().has_value());
    EXPECT_EQ(fileBytes(archive()), packed);
    EXPECT_EQ(vault->twpakExtractedCount(), 2);
    expectMeshes(*vault, {{"Board", 1, true}, {"Checker", 2, true}, {"Die", 3, false}});
}

// Checker is packed at height 7 and its loose file then rewritten at 2, so the height tells which
// source was used: the spoiled digest sends Checker to the loose file.
TEST_F(VaultArchive, AnArchiveCopyFailingItsDigestIsLoadedFromTheLooseFile)
{
    writeLooseMesh("Board", 1);
    writeLooseMesh("Checker", 7);
    packArchive({"Board", "Checker"});
    spoilDigest(archive(), "Checker.twmesh");
    writeLooseMesh("Checker", 2);

    // The missing stem keeps the archive from being rebuilt.
    const auto vault = makeVault({"Board", "Checker", "Missing"});
    EXPECT_FALSE(vault->twpakStreamReceipt().has_value());
    EXPECT_EQ(vault->twpakExtractedCount(), 1);
    expectMeshes(*vault, {{"Board", 1, true}, {"Checker", 2, false}});
}

// No stems still give an archive file with zero entries, whose receipt reports allSHA256Verified
// as false.
TEST_F(VaultArchive, AnEmptyStemListStillRebuildsAnArchive)
{
    const auto vault = makeVault({});
    ASSERT_TRUE(vault->twpakStreamReceipt().has_value());
    EXPECT_EQ(vault->twpakStreamReceipt()->entryCount, 0);
    EXPECT_FALSE(vault->twpakStreamReceipt()->allSHA256Verified);
    EXPECT_TRUE(std::filesystem::is_regular_file(archive()));
    EXPECT_TRUE(vault->meshes().empty());
    EXPECT_EQ(vault->twpakExtractedCount(), 0);
}

// Under a 64-byte file limit the repack fails; the older archive keeps its bytes, nothing is
// extracted from it, and the meshes carry the loose heights 5 and 6 rather than the archived 1 and
// 2.
TEST_F(VaultArchive, AFailedRebuildLoadsTheLooseFilesNotTheOlderArchive)
{
    writeLooseMesh("Board", 1);
    writeLooseMesh("Checker", 2);
    packArchive({"Board", "Checker"});
    const std::vector<std::uint8_t> packed = fileBytes(archive());
    writeLooseMesh("Board", 5);
    writeLooseMesh("Checker", 6);

    std::unique_ptr<VollaryMeshVault> vault;
    {
        // The limit lives only for the vault's construction, so reading the archive afterwards is
        // not capped.
        const FileSizeLimit fullDisk(64);
        ASSERT_TRUE(fullDisk.isSet());
        vault = makeVault({"Board", "Checker"});
    }
    EXPECT_FALSE(vault->twpakStreamReceipt().has_value());
    EXPECT_EQ(fileBytes(archive()), packed);
    EXPECT_EQ(vault->twpakExtractedCount(), 0);
    expectMeshes(*vault, {{"Board", 5, false}, {"Checker", 6, false}});
}

// Both files hold the same box. Lamp, named in centeredOriginStems, keeps its authored minimum
// (2,1,-1); Gem is ground normalised to (-1,0,-1).
TEST_F(VaultArchive, CentredStemsKeepTheirAuthoredOrigin)
{
    twms_test::writeFile(m_vaultFolder / "Lamp.twmesh",
                         twms_test::boxFile(TwmsVersion::version2, {2, 1, -1}, {4, 3, 1}));
    twms_test::writeFile(m_vaultFolder / "Gem.twmesh",
                         twms_test::boxFile(TwmsVersion::version1, {2, 1, -1}, {4, 3, 1}));
    VollaryVaultSpec spec = specIn(m_vaultFolder, {"Lamp", "Gem"});
    spec.centeredOriginStems = {"Lamp"};
    const VollaryMeshVault vault(m_device, spec);

    const auto lamp = vault.mesh("Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->centeredOrigin());
    EXPECT_EQ(lamp->minBounds(), glm::vec3(2, 1, -1));
    const auto gem = vault.mesh("Gem");
    ASSERT_NE(gem, nullptr);
    EXPECT_FALSE(gem->centeredOrigin());
    EXPECT_EQ(gem->minBounds(), glm::vec3(-1, 0, -1));
    EXPECT_EQ(gem->twmsVersion(), 1u);
}

// The pack folder lies in the resource folder. The oak tree comes from it at height 3 and the
// rock's pack copy of height 4 replaces its loose one of height 1. Board and the rock are both
// extracted from the archive, hence the count of 2, but only Board's archive copy survives as
// loadedFromTWPak.
TEST_F(VaultArchive, LoadsThePerimeterMeshesAfterTheListedOnes)
{
    const ResourceFolderEntry pack("GoldenVaultPack");
    twms_test::writeFile(pack.path() / "Landmark_RealAlphaOakTree_V2.twmesh", boxOfHeight(3));
    twms_test::writeFile(pack.path() / "Hero_BeachRock_V2.twmesh", boxOfHeight(4));
    writeLooseMesh("Hero_BeachRock_V2", 1);
    writeLooseMesh("Board", 2);

    VollaryVaultSpec spec = specIn(m_vaultFolder, {"Hero_BeachRock_V2", "Board"});
    spec.includeGoldenVaultPerimeterTrees = true;
    const VollaryMeshVault vault(m_device, spec);
    // The palm tree is missing from the pack; the rock, also a listed stem, is replaced.
    EXPECT_EQ(vault.twpakExtractedCount(), 2);
    expectMeshes(vault, {{"Board", 2, true},
                         {"Hero_BeachRock_V2", 4, false},
                         {"Landmark_RealAlphaOakTree_V2", 3, false}});
}
