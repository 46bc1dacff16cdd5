/*
 * Tests the packager that writes all four titles under one root. Each test runs
 * packageAllFourTitlesForSteamAndSteamDeck on a scratch folder and checks the receipt, the exact
 * files in the root and each title folder, the SPIR-V module through spirv-dis, and byte equality
 * with golden copies. The last two cover rerunning over old output and a title folder that cannot
 * be created.
 */
#include "export/TeskSteamDeckCrossCompilerV1095.h"

#include "ScratchFolder.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

const fs::path goldenFolder = EXPORT_GOLDEN_FOLDER;

// Folder names in receipt order; the fourth title's space becomes an underscore here.
const std::vector<std::string> titleFolders{"Quellmarsh", "Ferroquill", "Bramblecove",
                                            "Vornack_Sootmire"};

// Lists direct children only; directory_iterator throws if the folder is missing.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The seven files each title folder must hold exactly: the four portable bundle files plus the
// SPIR-V module, the app build VDF named after the app ID and the Steam Deck profile.
std::set<std::string> titleFolderFiles(std::int64_t appID)
{
    return {"tallowick_pbr_rhi.slang",
            "CMakeLists.txt",
            "steam_appid.txt",
            "steam_launch_manifest.json",
            "tallowick_pbr_vulkan13.spv",
            "app_build_" + std::to_string(appID) + ".vdf",
            "steam_deck_profile.json"};
}

TEST(TeskSteamDeckCrossCompilerV1095, LaysOutAllFourTitlesUnderTheRoot)
{
    const ScratchFolder scratch;
    // The dist folder does not exist beforehand, so the packager must create the root.
    const fs::path root = scratch.path() / "dist";
    const TeskSteamMultiTitleDistReceiptV1095 receipt =
        TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(root);

    EXPECT_EQ(receipt.distRootPath, root.string());
    EXPECT_TRUE(receipt.allFourTitlesReady);
    EXPECT_TRUE(receipt.allSPIRVMagicValid);
    EXPECT_EQ(receipt.buildDriverScriptPath, (root / "build_steam_all_4_titles.sh").string());

    struct Row {
        const char* title;
        std::int64_t appID;
        double price;
    };
    const std::vector<Row> rows{{"Quellmarsh", 48001, 9.99},
                                {"Ferroquill", 48002, 9.99},
                                {"Bramblecove", 48003, 14.99},
                                {"Vornack Sootmire", 48004, 24.99}};
    ASSERT_EQ(receipt.packagedTitles.size(), rows.size());
    std::set<std::string> rootNames(titleFolders.begin(), titleFolders.end());
    rootNames.insert("build_steam_all_4_titles.sh");
    // The root must hold only the four title folders and the driver script.
    EXPECT_EQ(namesIn(root), rootNames);

    for (std::size_t index = 0; index < rows.size(); ++index) {
        const TeskSteamTitleDistEntryV1095& entry = receipt.packagedTitles[index];
        const fs::path folder = root / titleFolders[index];
        EXPECT_EQ(entry.title, rows[index].title);
        EXPECT_EQ(entry.steamAppID, rows[index].appID);
        EXPECT_EQ(entry.priceUSD, rows[index].price);
        EXPECT_EQ(entry.spirvModuleBytes, 48);
        EXPECT_TRUE(entry.spirvMagicValid);
        EXPECT_EQ(entry.steamDeckProfilePath, (folder / "steam_deck_profile.json").string());
        EXPECT_EQ(entry.vdfScriptPath,
                  (folder / ("app_build_" + std::to_string(rows[index].appID) + ".vdf")).string());
        EXPECT_EQ(namesIn(folder), titleFolderFiles(rows[index].appID)) << folder;

        // SPIRV-Tools' disassembler reads the module: a shader-capable logical module.
        const std::string disassembly =
            outputOf("spirv-dis " + (folder / "tallowick_pbr_vulkan13.spv").string());
        EXPECT_NE(disassembly.find("; Version: 1.3"), std::string::npos) << disassembly;
        EXPECT_NE(disassembly.find("OpCapability Shader"), std::string::npos) << disassembly;
        EXPECT_NE(disassembly.find("OpMemoryModel Logical GLSL450"), std::string::npos)
            << disassembly;

        // Each title folder holds that title's own portable bundle.
        const json::Value manifest = json::decode(readText(folder / "steam_launch_manifest.json"));
        EXPECT_EQ(manifest["title"], rows[index].title);
        EXPECT_EQ(readText(folder / "steam_appid.txt"), std::to_string(rows[index].appID) + "\n");

        // The profile is JSON, with the row's title.
        const json::Value profile = json::decode(readText(entry.steamDeckProfilePath));
        EXPECT_EQ(profile["title"], rows[index].title);
    }

    // The decoded receipt must equal the original, every entry included.
    const TeskSteamMultiTitleDistReceiptV1095 decoded =
        TeskSteamMultiTitleDistReceiptV1095::fromJSON(
            json::decode(json::encodePretty(receipt.toJSON())));
    EXPECT_EQ(decoded, receipt);
}

TEST(TeskSteamDeckCrossCompilerV1095, BuildScriptsProfilesAndDriverMatchTheirGoldenCopies)
{
    const ScratchFolder scratch;
    TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path());

    // Only these four files are compared byte for byte; the other profiles are checked for a
    // controller_layout object.
    for (const char* file :
         {"build_steam_all_4_titles.sh", "Quellmarsh/app_build_48001.vdf",
          "Quellmarsh/steam_deck_profile.json", "Vornack_Sootmire/app_build_48004.vdf"}) {
        EXPECT_EQ(readText(scratch.path() / file), readText(goldenFolder / file)) << file;
    }
    for (const std::string& title : titleFolders) {
        const json::Value profile =
            json::decode(readText(scratch.path() / title / "steam_deck_profile.json"));
        EXPECT_TRUE(profile["controller_layout"].is_object()) << title;
    }

    // bash reads the driver script; it is left for the user to run, so it is not executable.
    const fs::path scriptPath = scratch.path() / "build_steam_all_4_titles.sh";
    // bash -n parses the script without running it, so only syntax is checked.
    EXPECT_EQ(std::system(("bash -n " + scriptPath.string()).c_str()), 0);
    const fs::perms permissions = fs::status(scriptPath).permissions();
    EXPECT_EQ(permissions &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none);
}

TEST(TeskSteamDeckCrossCompilerV1095, RunningAgainRewritesEveryFile)
{
    const ScratchFolder scratch;
    TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path());
    // The second run must replace both stale files and leave no extra files in the folder.
    scratch.write("Ferroquill/steam_appid.txt", "stale");
    scratch.write("Ferroquill/tallowick_pbr_vulkan13.spv", "stale");
    const TeskSteamMultiTitleDistReceiptV1095 receipt =
        TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path());
    EXPECT_TRUE(receipt.allFourTitlesReady && receipt.allSPIRVMagicValid);
    EXPECT_EQ(readText(scratch.path() / "Ferroquill" / "steam_appid.txt"), "48002\n");
    // Index 1 is Ferroquill in receipt order.
    EXPECT_EQ(receipt.packagedTitles[1].spirvModuleBytes, 48);
    EXPECT_EQ(namesIn(scratch.path() / "Ferroquill"), titleFolderFiles(48002));
}

TEST(TeskSteamDeckCrossCompilerV1095, AFailedTitleStopsTheRunWithoutTheRootScript)
{
    const ScratchFolder scratch;
    // A plain file named Bramblecove blocks the third folder, so the run throws; the first two
    // titles stay complete, the fourth is never started and the script is not written, showing
    // titles go in order and the script comes last.
    scratch.write("Bramblecove", "a file where the third title's folder belongs");
    EXPECT_THROW(
        TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path()),
        fs::filesystem_error);
    EXPECT_EQ(namesIn(scratch.path() / "Quellmarsh"), titleFolderFiles(48001));
    EXPECT_EQ(namesIn(scratch.path() / "Ferroquill"), titleFolderFiles(48002));
    EXPECT_FALSE(fs::exists(scratch.path() / "Vornack_Sootmire"));
    EXPECT_FALSE(fs::exists(scratch.path() / "build_steam_all_4_titles.sh"));
}

} // namespace
