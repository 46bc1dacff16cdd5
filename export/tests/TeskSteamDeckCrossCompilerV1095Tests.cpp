#include "export/TeskSteamDeckCrossCompilerV1095.h"

#include "ScratchFolder.h"

#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

const std::vector<std::string> titleFolders{"Quellmarsh", "Ferroquill", "Bramblecove",
                                            "Vornack_Sootmire"};

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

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
    EXPECT_EQ(namesIn(root), rootNames);

    constexpr std::array<std::uint8_t, 48> expectedModule{
        0x03, 0x02, 0x23, 0x07, 0x00, 0x03, 0x01, 0x00, 0x54, 0x57, 0x54, 0x00,
        0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x02, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x13, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,
    };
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

        const std::string module = readText(folder / "tallowick_pbr_vulkan13.spv");
        EXPECT_TRUE(std::equal(module.begin(), module.end(), expectedModule.begin(),
                               expectedModule.end(), [](char byte, std::uint8_t expected) {
                                   return static_cast<std::uint8_t>(byte) == expected;
                               }));

        // Each title folder holds that title's own portable bundle.
        const json::Value manifest = json::decode(readText(folder / "steam_launch_manifest.json"));
        EXPECT_EQ(manifest["title"], rows[index].title);
        EXPECT_EQ(readText(folder / "steam_appid.txt"), std::to_string(rows[index].appID) + "\n");

        // The profile is JSON, with the row's title.
        const json::Value profile = json::decode(readText(entry.steamDeckProfilePath));
        EXPECT_EQ(profile["title"], rows[index].title);
    }

    const TeskSteamMultiTitleDistReceiptV1095 decoded =
        TeskSteamMultiTitleDistReceiptV1095::fromJSON(
            json::decode(json::encodePretty(receipt.toJSON())));
    EXPECT_EQ(decoded, receipt);
}

TEST(TeskSteamDeckCrossCompilerV1095, BuildScriptsProfilesAndDriverText)
{
    const ScratchFolder scratch;
    TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path());

    EXPECT_EQ(readText(scratch.path() / "Quellmarsh" / "app_build_48001.vdf"),
              "\"AppBuild\"\n"
              "{\n"
              "    \"AppID\" \"48001\"\n"
              "    \"Desc\" \"Tallowick Quellmarsh v1100 Multi-Platform Release (Windows DX12 + "
              "Steam Deck Vulkan + macOS Metal 4)\"\n"
              "    \"ContentRoot\" \"./\"\n"
              "    \"BuildOutput\" \"./steam_output/\"\n"
              "    \"Depots\"\n"
              "    {\n"
              "        \"48002\" { \"FileMapping\" { \"LocalPath\" \"win64/*\" \"DepotPath\" "
              "\".\" \"recursive\" \"1\" } }\n"
              "        \"48003\" { \"FileMapping\" { \"LocalPath\" \"steamos_vulkan/*\" "
              "\"DepotPath\" \".\" \"recursive\" \"1\" } }\n"
              "        \"48004\" { \"FileMapping\" { \"LocalPath\" \"macos_arm64/*\" "
              "\"DepotPath\" \".\" \"recursive\" \"1\" } }\n"
              "    }\n"
              "}");
    const std::vector<std::string> lastVDF =
        splitLines(readText(scratch.path() / "Vornack_Sootmire" / "app_build_48004.vdf"));
    ASSERT_EQ(lastVDF.size(), 13u);
    EXPECT_EQ(lastVDF[2], "    \"AppID\" \"48004\"");
    EXPECT_TRUE(lastVDF[3].starts_with("    \"Desc\" \"Tallowick Vornack Sootmire v1100 "));
    EXPECT_TRUE(lastVDF[8].starts_with("        \"48005\" { "));
    EXPECT_TRUE(lastVDF[9].starts_with("        \"48006\" { "));
    EXPECT_TRUE(lastVDF[10].starts_with("        \"48007\" { "));

    const std::vector<std::string> profile =
        splitLines(readText(scratch.path() / "Quellmarsh" / "steam_deck_profile.json"));
    const std::vector<std::string> expectedProfile{
        "{",
        "  \"title\": \"Quellmarsh\",",
        "  \"steam_deck_verified_target\": \"1280x800@60Hz\",",
        "  \"render_api\": \"Vulkan 1.3 (SPIR-V via Slang) / DX12 (Windows)\",",
        "",
        "  \"controller_layout\": {",
        "    \"left_stick\": \"Move / Aim\",",
        "    \"right_stick\": \"Camera / Orbit\",",
        "    \"south_button\": \"Interact / Swing / Place Chip\",",
        "    \"right_trigger\": \"Fire / Carry Grip / Run Benchmark\",",
        "    \"back_grip_l4\": \"Push-to-Talk 3D Proximity Voice\",",
        "    \"back_grip_r4\": \"Save 9:16 Viral Highlight Clip\"",
        "  }",
        "}",
    };
    ASSERT_EQ(profile.size(), expectedProfile.size());
    for (std::size_t index = 0; index < profile.size(); ++index) {
        if (index == 4) {
            EXPECT_TRUE(profile[index].starts_with("  \"sim_core\": \"TallowickSimCore "));
            EXPECT_NE(profile[index].find("portable static library"), std::string::npos);
            EXPECT_TRUE(profile[index].ends_with("\","));
        } else {
            EXPECT_EQ(profile[index], expectedProfile[index]) << index;
        }
    }

    const fs::path scriptPath = scratch.path() / "build_steam_all_4_titles.sh";
    const std::vector<std::string> script = splitLines(readText(scriptPath));
    ASSERT_EQ(script.size(), 13u);
    const std::vector<std::string> expectedScript{
        "#!/usr/bin/env bash",
        "set -euo pipefail",
        "# TallowickTesk v1100.0 Cross-Platform Build Driver (Apple Silicon + SteamOS/Linux + "
        "Windows DX12)",
        "echo \"1. Testing portable TallowickSimCore (zero Apple dependencies)...\"",
        "",
        "echo \"2. Compiling Slang shaders -> SPIR-V (Vulkan 1.3) & DXIL (DX12) when slangc is "
        "installed...\"",
        "if command -v slangc >/dev/null 2>&1; then",
        "  for s in */tallowick_pbr_rhi.slang; do",
        "    slangc \"$s\" -target spirv -profile glsl_460 -o \"${s%.slang}.spv\"",
        "    slangc \"$s\" -target dxil  -profile sm_6_6   -o \"${s%.slang}.dxil\"",
        "  done",
        "fi",
        "echo \"3. Ready for Valve steamcmd +run_app_build on all 4 Tallowick flagship titles!\"",
    };
    for (std::size_t index = 0; index < script.size(); ++index) {
        if (index != 4) {
            EXPECT_EQ(script[index], expectedScript[index]) << index;
        }
    }
    EXPECT_NE(script[4].find("simcore"), std::string::npos);
    const fs::perms permissions = fs::status(scriptPath).permissions();
    EXPECT_EQ(permissions &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none);
}

TEST(TeskSteamDeckCrossCompilerV1095, RunningAgainRewritesEveryFile)
{
    const ScratchFolder scratch;
    TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path());
    scratch.write("Ferroquill/steam_appid.txt", "stale");
    scratch.write("Ferroquill/tallowick_pbr_vulkan13.spv", "stale");
    const TeskSteamMultiTitleDistReceiptV1095 receipt =
        TeskSteamDeckCrossCompilerV1095::packageAllFourTitlesForSteamAndSteamDeck(scratch.path());
    EXPECT_TRUE(receipt.allFourTitlesReady && receipt.allSPIRVMagicValid);
    EXPECT_EQ(readText(scratch.path() / "Ferroquill" / "steam_appid.txt"), "48002\n");
    EXPECT_EQ(receipt.packagedTitles[1].spirvModuleBytes, 48);
    EXPECT_EQ(namesIn(scratch.path() / "Ferroquill"), titleFolderFiles(48002));
}

TEST(TeskSteamDeckCrossCompilerV1095, AFailedTitleStopsTheRunWithoutTheRootScript)
{
    const ScratchFolder scratch;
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
