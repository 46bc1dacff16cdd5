/*
 * Tests the single-title exporter: the returned bundle, the files against golden copies, a real
 * CMake configure, the sorted manifest and its round trip, exporting twice into one folder, and a
 * target that cannot be created.
 */
#include "export/TeskSteamSlangCrossPlatformExporterV1010.h"

#include "ScratchFolder.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

const fs::path exporterGoldenFolder = EXPORT_GOLDEN_FOLDER;

TEST(TeskSteamSlangCrossPlatformExporterV1010, WritesTheFourFilesAndProvesTheCore)
{
    const ScratchFolder scratch;
    // Every parent of the bundle folder is missing, so the exporter must create them all.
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
    // These fixed figures come from the exporter's proof simulation, so any change in the core's
    // results shows here.
    EXPECT_NEAR(bundle.lunarCarryYards, 1688.73, 0.01);
    EXPECT_EQ(bundle.ferroquillGFLOPS, 853262.0);
    EXPECT_TRUE(bundle.portableSimCoreVerified);
    EXPECT_TRUE(bundle.snapshotExactRoundTrip);
    EXPECT_EQ(bundle.snapshotBytes, 624);

    // Quellmarsh's golden shader is used for Vornack Sootmire because the shader text is identical
    // for every title.
    EXPECT_EQ(readText(bundle.slangShaderPath),
              readText(exporterGoldenFolder / "Quellmarsh" / "tallowick_pbr_rhi.slang"));
    EXPECT_EQ(readText(bundle.cmakeProjectPath),
              readText(exporterGoldenFolder / "Vornack_Sootmire" / "CMakeLists.txt"));
    // CMake itself reads the project and configures it.
    const fs::path binaryFolder = scratch.path() / "cmake-build";
    // Configures with Ninja and sends all output to cmake.log, where the project's STATUS message
    // with the title must appear.
    const std::string configure = "cmake -S '" + folder.string() + "' -B '" +
                                  binaryFolder.string() + "' -G Ninja > '" +
                                  (scratch.path() / "cmake.log").string() + "' 2>&1";
    EXPECT_EQ(std::system(configure.c_str()), 0) << readText(scratch.path() / "cmake.log");
    EXPECT_NE(readText(scratch.path() / "cmake.log")
                  .find("TallowickTesk v1010 Portable Target: Vornack Sootmire"),
              std::string::npos);

    EXPECT_EQ(readText(folder / "steam_appid.txt"), "48004\n");

    const std::string manifest = readText(bundle.manifestPath);
    EXPECT_EQ(manifest, json::encodePretty(bundle.toJSON(), json::KeyOrder::sorted));
    // Sorted keys put cmakeProjectPath first and title last of the eleven keys.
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
    // A negative app ID is written as is, and the second title's project line replaces the first.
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
    // Both the path that is a file and a path below it must throw.
    for (const fs::path& folder :
         {scratch.path() / "occupied", scratch.path() / "occupied" / "below"}) {
        EXPECT_THROW(
            TeskSteamSlangCrossPlatformExporterV1010::exportSteamPortableBundle("Title", 1, folder),
            fs::filesystem_error)
            << folder;
    }
    // Only the occupying file remains, with its content untouched.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(readText(scratch.path() / "occupied"), "a file, not a folder");
}

} // namespace
