#include "export/TeskSteamSlangCrossPlatformExporterV1010.h"

#include "ScratchFolder.h"

#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

TEST(TeskSteamSlangCrossPlatformExporterV1010, WritesTheFourFilesAndProvesTheCore)
{
    const ScratchFolder scratch;
    const fs::path folder = scratch.path() / "missing" / "parents" / "bundle";
    const TeskSteamExportBundleV1010 bundle =
        TeskSteamSlangCrossPlatformExporterV1010::exportSteamPortableBundle("Vornack Sootmire",
                                                                            48004, folder);

    EXPECT_EQ(bundle.title, "Vornack Sootmire");
    EXPECT_EQ(bundle.steamAppIDPlaceholder, 48004);
    EXPECT_EQ(bundle.outputDirectory, folder.string());
    EXPECT_EQ(bundle.slangShaderPath, (folder / "tallowick_pbr_rhi.slang").string());
    EXPECT_EQ(bundle.cmakeProjectPath, (folder / "CMakeLists.txt").string());
    EXPECT_EQ(bundle.manifestPath, (folder / "steam_launch_manifest.json").string());
    EXPECT_NEAR(bundle.lunarCarryYards, 1688.73, 0.01);
    EXPECT_EQ(bundle.ferroquillGFLOPS, 853262.0);
    EXPECT_TRUE(bundle.portableSimCoreVerified);
    EXPECT_TRUE(bundle.snapshotExactRoundTrip);
    EXPECT_EQ(bundle.snapshotBytes, 624);

    const std::string shader = readText(bundle.slangShaderPath);
    EXPECT_EQ(shader.size(), 1899u);
    const std::vector<std::string> shaderLines = splitLines(shader);
    ASSERT_EQ(shaderLines.size(), 57u);
    EXPECT_EQ(shaderLines[0], "// TallowickTesk v1010.0 \u2014 Unified Slang PBR RHI Shader");
    EXPECT_EQ(shaderLines[1], "// Compiles cleanly to:");
    EXPECT_EQ(shaderLines[2], "//   - Vulkan 1.3 SPIR-V (Steam Deck / Linux / Windows): slangc "
                              "-target spirv -profile glsl_460");
    EXPECT_EQ(shaderLines[3], "//   - DirectX 12 DXIL   (Windows PC):                   slangc "
                              "-target dxil  -profile sm_6_6");
    EXPECT_EQ(shaderLines[4], "//   - Apple Metal 4 MSL (macOS / iOS / iPadOS):         slangc "
                              "-target metal");
    for (const char* part : {"ConstantBuffer<FrameUniforms> uFrame : register(b0);",
                             "[shader(\"vertex\")]", "[shader(\"fragment\")]", "SV_Target"}) {
        EXPECT_NE(shader.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(shader.find('\t'), std::string::npos);

    const std::vector<std::string> cmake = splitLines(readText(bundle.cmakeProjectPath));
    ASSERT_EQ(cmake.size(), 5u);
    EXPECT_EQ(cmake[0], "cmake_minimum_required(VERSION 3.24)");
    EXPECT_EQ(cmake[1], "project(VornackSootmire_SteamRHI LANGUAGES CXX)");
    EXPECT_EQ(cmake[2], "set(CMAKE_CXX_STANDARD 20)");
    EXPECT_TRUE(cmake[3].starts_with("# "));
    EXPECT_NE(cmake[3].find("TallowickSimCore"), std::string::npos);
    EXPECT_EQ(cmake[4], "message(STATUS \"TallowickTesk v1010 Portable Target: Vornack Sootmire "
                        "(Vulkan SPIR-V + DX12 DXIL + TallowickSimCore)\")");

    EXPECT_EQ(readText(folder / "steam_appid.txt"), "48004\n");

    const std::string manifest = readText(bundle.manifestPath);
    EXPECT_EQ(manifest, json::encodePretty(bundle.toJSON(), json::KeyOrder::sorted));
    EXPECT_TRUE(manifest.starts_with("{\n  \"cmakeProjectPath\" : "));
    EXPECT_TRUE(manifest.ends_with("\"title\" : \"Vornack Sootmire\"\n}"));
    EXPECT_EQ(TeskSteamExportBundleV1010::fromJSON(json::decode(manifest)), bundle);
}

TEST(TeskSteamSlangCrossPlatformExporterV1010, ExportingAgainReplacesEveryFile)
{
    const ScratchFolder scratch;
    TeskSteamSlangCrossPlatformExporterV1010::exportSteamPortableBundle("First Title", 1,
                                                                        scratch.path());
    const TeskSteamExportBundleV1010 second =
        TeskSteamSlangCrossPlatformExporterV1010::exportSteamPortableBundle("Second", -7,
                                                                            scratch.path());
    EXPECT_EQ(readText(scratch.path() / "steam_appid.txt"), "-7\n");
    EXPECT_EQ(splitLines(readText(second.cmakeProjectPath))[1],
              "project(Second_SteamRHI LANGUAGES CXX)");
    EXPECT_EQ(TeskSteamExportBundleV1010::fromJSON(json::decode(readText(second.manifestPath))),
              second);
    // Only the four files, no temporaries left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 4);
}

TEST(TeskSteamSlangCrossPlatformExporterV1010, AFolderThatCannotBeCreatedWritesNothing)
{
    const ScratchFolder scratch;
    scratch.write("occupied", "a file, not a folder");
    for (const fs::path& folder :
         {scratch.path() / "occupied", scratch.path() / "occupied" / "below"}) {
        EXPECT_THROW(
            TeskSteamSlangCrossPlatformExporterV1010::exportSteamPortableBundle("Title", 1, folder),
            fs::filesystem_error)
            << folder;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(readText(scratch.path() / "occupied"), "a file, not a folder");
}

} // namespace
