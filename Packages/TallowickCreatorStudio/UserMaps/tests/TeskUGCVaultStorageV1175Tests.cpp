/*
 * Checks the local vault, which stores each map as a pretty-printed JSON file named by its id
 * inside one folder. Saving refuses ids that are not a single file name, and it fails before
 * creating anything when the map cannot be encoded. Loading skips anything that is not a regular,
 * small, well-formed map file and sorts the rest newest first; a missing or unlistable folder
 * yields an empty list. The default folder is derived from XDG_DATA_HOME, and a round-trip check
 * saves the first flagship and reports what the reload finds.
 */
#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include "TemporaryFolder.h"

#include "ScopedEnvironment.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Vault = TeskUGCVaultStorageV1175;

// Based on the second flagship so that each map carries real placements, with the title derived
// from the id and the synced flag cleared.
TeskUGCRaidMapRecordV1175 mapNamed(std::string id, std::string createdISO)
{
    TeskUGCRaidMapRecordV1175 map = Vault::flagshipRaidPacks()[1];
    map.id = std::move(id);
    map.title = "Map " + map.id;
    map.syncedToCloudKit = false;
    map.createdISO = std::move(createdISO);
    return map;
}

void writeText(const fs::path& file, const std::string& text)
{
    // Binary mode keeps the bytes exactly as given, which the size-bound test relies on.
    std::ofstream(file, std::ios::binary) << text;
}

std::string mapText(const TeskUGCRaidMapRecordV1175& map)
{
    return platform::json::encodePretty(map.toJSON());
}

std::vector<std::string> ids(const std::vector<TeskUGCRaidMapRecordV1175>& maps)
{
    std::vector<std::string> result;
    for (const auto& map : maps) {
        result.push_back(map.id);
    }
    return result;
}

// Only file names are kept so that results compare without the temporary path.
std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path().filename());
    }
    return entries;
}

} // namespace

TEST(TeskUGCVaultStorageV1175, SavesIntoAFolderItCreates)
{
    const TemporaryFolder temporary;
    const fs::path folder = temporary.path() / "deep" / "er" / "vault";
    // Loading from a folder that does not exist yet yields nothing instead of throwing.
    EXPECT_TRUE(Vault::loadLocalVault(folder).empty());

    const TeskUGCRaidMapRecordV1175 map = mapNamed("night_shift", "2026-03-01T09:30:00Z");
    const fs::path file = Vault::saveLocally(map, folder);
    EXPECT_EQ(file, folder / "night_shift.json");
    const std::vector<std::uint8_t> bytes = platform::readFile(file);
    // The file holds exactly the pretty encoding of the map, with nothing added around it.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), mapText(map));
    EXPECT_EQ(Vault::loadLocalVault(folder), std::vector{map});
}

TEST(TeskUGCVaultStorageV1175, ReplacesAMapOfTheSameID)
{
    const TemporaryFolder temporary;
    TeskUGCRaidMapRecordV1175 map = mapNamed("convoy", "2026-03-01T09:30:00Z");
    Vault::saveLocally(map, temporary.path());
    Vault::saveLocally(map, temporary.path());
    map.likes = 9000;
    map.placements.pop_back();
    Vault::saveLocally(map, temporary.path());

    // Saving one id three times leaves a single entry, and that file holds the last content.
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<fs::path>{"convoy.json"});
    EXPECT_EQ(Vault::loadLocalVault(temporary.path()), std::vector{map});
}

TEST(TeskUGCVaultStorageV1175, RefusesIDsThatLeaveTheFolder)
{
    const TemporaryFolder temporary;
    const fs::path folder = temporary.path() / "vault";
    // Empty names, dot names, names with a slash and names containing a NUL byte are all refused;
    // the lengths are given so that the NUL bytes stay in the strings.
    const std::string hostile[] = {"../x",
                                   "a/b",
                                   "/etc/passwd",
                                   ".",
                                   "..",
                                   "",
                                   "../../",
                                   std::string("x\0/../../y", 10),
                                   std::string("x\0y", 3)};
    for (const std::string& id : hostile) {
        SCOPED_TRACE(id);
        try {
            Vault::saveLocally(mapNamed(id, "2026-01-01T00:00:00Z"), folder);
            ADD_FAILURE() << "saved";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::invalid_argument);
        }
    }
    // The refusal happens before the folder is made.
    EXPECT_FALSE(fs::exists(folder)) << "nothing is created for a refused map";
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<fs::path>{});

    // Names that only look like paths are single names on this system.
    for (const std::string id : {"...", "a\\b", ".hidden", "x.json"}) {
        EXPECT_EQ(Vault::saveLocally(mapNamed(id, "2026-01-01T00:00:00Z"), folder),
                  folder / (id + ".json"));
    }
}

TEST(TeskUGCVaultStorageV1175, ThrowsWhenTheMapCannotBeWritten)
{
    const TemporaryFolder temporary;
    TeskUGCRaidMapRecordV1175 unwritable = mapNamed("nan", "2026-01-01T00:00:00Z");
    // A NaN cannot be written as JSON, so encoding throws; the folder is not created because
    // encoding comes first.
    unwritable.placements[0].x = std::numeric_limits<float>::quiet_NaN();
    const fs::path folder = temporary.path() / "vault";
    EXPECT_THROW(Vault::saveLocally(unwritable, folder), platform::json::EncodingError);
    EXPECT_FALSE(fs::exists(folder));

    writeText(temporary.path() / "file", "not a folder");
    // A file where a parent folder should be, or a folder where the map file should go, makes the
    // save throw filesystem_error.
    EXPECT_THROW(Vault::saveLocally(mapNamed("ok", "2026-01-01T00:00:00Z"),
                                    temporary.path() / "file" / "vault"),
                 fs::filesystem_error);
    fs::create_directory(temporary.path() / "taken.json");
    EXPECT_THROW(Vault::saveLocally(mapNamed("taken", "2026-01-01T00:00:00Z"), temporary.path()),
                 fs::filesystem_error);
}

// Of all these entries only a.json and .e.json load. A hidden name is fine, but wrong or
// upper-case extensions, maps lacking members, broken or empty text, folders, FIFOs and symbolic
// links of every kind are skipped.
TEST(TeskUGCVaultStorageV1175, LoadsOnlyMapsOfRegularJsonFiles)
{
    const TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    writeText(folder / "a.json", mapText(mapNamed("alpha", "2026-01-01T00:00:00Z")));
    writeText(folder / "b.json", R"({"id" : "bravo", "title" : "not a map"})");
    writeText(folder / "c.JSON", mapText(mapNamed("charlie", "2026-01-01T00:00:00Z")));
    writeText(folder / "d.txt", mapText(mapNamed("delta", "2026-01-01T00:00:00Z")));
    writeText(folder / ".e.json", mapText(mapNamed("echo", "2026-01-01T00:00:00Z")));
    writeText(folder / "f.json", "{ broken");
    writeText(folder / "g.json", "");
    fs::create_directory(folder / "h.json");
    // Opening a FIFO for reading would wait for a writer, so the load has to tell it apart from a
    // regular file before reading.
    ASSERT_EQ(::mkfifo((folder / "i.json").c_str(), 0600), 0) << "a FIFO must not block the load";
    fs::create_symlink("/dev/zero", folder / "j.json");
    TeskUGCRaidMapRecordV1175 withoutLikes = mapNamed("kilo", "2026-01-01T00:00:00Z");
    platform::json::Value lacking = withoutLikes.toJSON();
    lacking.erase("likes");
    writeText(folder / "k.json", platform::json::encodePretty(lacking));
    // A link to a map of the folder or to a map elsewhere is no map of the vault's.
    fs::create_symlink(folder / "a.json", folder / "alias.json");
    const TemporaryFolder elsewhere;
    writeText(elsewhere.path() / "victim.json",
              mapText(mapNamed("victim", "2026-01-01T00:00:00Z")));
    fs::create_symlink(elsewhere.path() / "victim.json", folder / "m.json");
    fs::create_symlink("a.json", folder / "relative.json");

    std::vector<std::string> loaded = ids(Vault::loadLocalVault(folder));
    // Both maps share one creation time, so their relative order is not fixed and the ids are
    // sorted before comparing.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"alpha", "echo"}));
}

TEST(TeskUGCVaultStorageV1175, SkipsFilesAboveTheSizeBound)
{
    const TemporaryFolder temporary;
    const std::string text = mapText(mapNamed("padded", "2026-01-01T00:00:00Z"));
    // The trailing spaces are JSON whitespace, so the padded file still decodes. At exactly
    // maximumMapFileBytes it loads, and one byte more makes the loader skip it.
    writeText(temporary.path() / "padded.json",
              text + std::string(Vault::maximumMapFileBytes - text.size(), ' '));
    EXPECT_EQ(Vault::loadLocalVault(temporary.path()).size(), 1u);
    writeText(temporary.path() / "padded.json",
              text + std::string(Vault::maximumMapFileBytes - text.size() + 1, ' '));
    EXPECT_TRUE(Vault::loadLocalVault(temporary.path()).empty());
}

TEST(TeskUGCVaultStorageV1175, SortsNewestFirstWhateverTheFileNames)
{
    const TemporaryFolder temporary;
    Vault::saveLocally(mapNamed("a_old", "2026-01-01T00:00:00Z"), temporary.path());
    Vault::saveLocally(mapNamed("z_new", "2026-01-02T00:00:00Z"), temporary.path());
    Vault::saveLocally(mapNamed("m_mid", "2026-01-01T12:00:00Z"), temporary.path());
    // The file name need not match the id, and two files may hold the same id.
    writeText(temporary.path() / "copy.json", mapText(mapNamed("a_old", "2025-12-31T23:59:59Z")));

    // Order follows the creation time, newest first, not the file names. The copy in copy.json
    // repeats an id that is already present, and both maps are returned, the older one last.
    EXPECT_EQ(ids(Vault::loadLocalVault(temporary.path())),
              (std::vector<std::string>{"z_new", "m_mid", "a_old", "a_old"}));
}

TEST(TeskUGCVaultStorageV1175, GivesNothingForAFolderItCannotList)
{
    const TemporaryFolder temporary;
    writeText(temporary.path() / "file.json", mapText(mapNamed("x", "2026-01-01T00:00:00Z")));
    // A missing folder and a path that is a regular file both give an empty list without throwing.
    EXPECT_TRUE(Vault::loadLocalVault(temporary.path() / "missing").empty());
    EXPECT_TRUE(Vault::loadLocalVault(temporary.path() / "file.json").empty());
}

TEST(TeskUGCVaultStorageV1175, UsesTheVaultUnderApplicationSupport)
{
    const TemporaryFolder temporary;
    // Points the data home at the temporary folder so the default vault lands there.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", temporary.path().c_str());
    const fs::path vault = temporary.path() / "TallowickTesk" / "UGCBlueprints";
    EXPECT_EQ(Vault::localVaultDirectory(), vault);
    // localVaultDirectory only computes the path; the folder appears when the first map is saved.
    EXPECT_FALSE(fs::exists(vault)) << "naming the folder creates nothing";
    EXPECT_TRUE(Vault::loadLocalVault().empty());

    const TeskUGCRaidMapRecordV1175 map = mapNamed("default_folder", "2026-01-01T00:00:00Z");
    // The overloads that take no folder use the default vault.
    EXPECT_EQ(Vault::saveLocally(map), vault / "default_folder.json");
    EXPECT_EQ(Vault::loadLocalVault(), std::vector{map});
}

TEST(TeskUGCVaultStorageV1175, ChecksTheWriteAndReloadRoundTrip)
{
    const TemporaryFolder temporary;
    const fs::path folder = temporary.path() / "check";
    // The check saves the first flagship into the folder, creating it, and reloads it. The byte
    // size is that of the written file and the prop count is that of the reloaded map, four here.
    const Vault::RoundTripCheck check = Vault::verifyPublishAndReloadRoundTrip(folder);
    EXPECT_TRUE(check.ok);
    EXPECT_GT(check.byteSize, 0);
    EXPECT_LT(check.byteSize, 4096);
    EXPECT_EQ(check.byteSize, static_cast<std::int64_t>(
                                  fs::file_size(folder / "flagship_6th_ave_mercy_siege.json")));
    EXPECT_EQ(check.propCount, 4);

    writeText(temporary.path() / "file", "");
    // When the folder cannot be made, the check reports failure with both counts at zero instead
    // of throwing.
    const Vault::RoundTripCheck failed =
        Vault::verifyPublishAndReloadRoundTrip(temporary.path() / "file" / "check");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.byteSize, 0);
    EXPECT_EQ(failed.propCount, 0);
}

TEST(TeskUGCVaultStorageV1175, ReportsAMismatchWithTheMapItFound)
{
    // A newer map of the same id in another file comes first and differs from the saved one.
    const TemporaryFolder temporary;
    // The impostor shares the first flagship's id and has a far later creation time. After the
    // check saves the real flagship, the newest-first reload therefore puts the impostor first.
    TeskUGCRaidMapRecordV1175 impostor = Vault::flagshipRaidPacks()[0];
    impostor.createdISO = "9999-12-31T23:59:59Z";
    impostor.placements.resize(1);
    writeText(temporary.path() / "impostor.json", mapText(impostor));

    const Vault::RoundTripCheck check = Vault::verifyPublishAndReloadRoundTrip(temporary.path());
    EXPECT_FALSE(check.ok);
    EXPECT_GT(check.byteSize, 0);
    // The byte size still comes from the file the check wrote, while the prop count, one, comes
    // from the map the reload found.
    EXPECT_EQ(check.propCount, 1);
}
