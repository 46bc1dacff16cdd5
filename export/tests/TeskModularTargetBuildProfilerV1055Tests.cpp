/*
 * Tests the modular package audit against small trees in scratch folders. Each test writes sources
 * under Packages/TallowickSimCore and Packages/TallowickCreatorStudio, runs
 * auditModularPackageGraph, and checks the file counts, the two import checks, the project check
 * and the build speedup. The cases fix which files count, which includes fail each package and how
 * the speedup is rounded.
 */
#include "export/TeskModularTargetBuildProfilerV1055.h"

#include "ScratchFolder.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

// Package roots relative to the tree, used as the prefix of each package file the tests write.
const std::string simCore = "Packages/TallowickSimCore/";
const std::string studio = "Packages/TallowickCreatorStudio/";
// Includes that pass in both packages, used as the content of files meant to be clean.
const std::string cleanSource = "#include \"platform/core/Json.h\"\n#include <cmath>\n";

// The project file is looked for at Ferroquill/project.yml below the tree; the default times 42
// and 180 give a speedup of 4.3.
TeskModularPackageAuditV1055 audit(const ScratchFolder& tree, double modular = 42.0,
                                   double monolithic = 180.0)
{
    return TeskModularTargetBuildProfilerV1055::auditModularPackageGraph(
        tree.path().string(), (tree.path() / "Ferroquill" / "project.yml").string(), modular,
        monolithic);
}

// A clean simulation core of two sources and a clean creator studio of four in two families.
void writeCleanTree(const ScratchFolder& tree)
{
    tree.write(simCore + "src/SimKernel.cpp", cleanSource);
    tree.write(simCore + "include/TallowickSimCore/SimKernel.h", cleanSource);
    // The studio's engine/world and platform/audio includes are allowed, as the clean result
    // shows.
    tree.write(studio + "Juice/src/Juice.cpp", "#include \"engine/world/VollaryCameraPose.h\"\n");
    tree.write(studio + "Juice/src/JuiceRules.h", cleanSource);
    tree.write(studio + "Juice/include/TallowickCreatorStudio/Juice/Juice.h", cleanSource);
    tree.write(studio + "Music/src/Music.cpp", "#include \"platform/audio/AudioEngine.h\"\n");
}

// With nothing under the root both counts are zero and every check is false, so an empty package
// fails rather than passes; the speedup is still computed.
TEST(TeskModularTargetBuildProfilerV1055, RootWithoutPackagesFailsEveryCheck)
{
    const ScratchFolder tree;
    const TeskModularPackageAuditV1055 result = audit(tree);
    EXPECT_EQ(result.simCoreFileCount, 0);
    EXPECT_EQ(result.creatorStudioFileCount, 0);
    EXPECT_FALSE(result.simCoreZeroAppleImports);
    EXPECT_FALSE(result.creatorStudioZeroMonolithImports);
    EXPECT_FALSE(result.ferroquillUsesModularOnly);
    EXPECT_EQ(result.verifiedSpeedupMultiplier, 4.3);

    // A root that does not exist and an empty project path give a result, not an exception.
    const TeskModularPackageAuditV1055 missingRoot =
        TeskModularTargetBuildProfilerV1055::auditModularPackageGraph(
            (tree.path() / "nowhere").string(), "", 1.0, 1.0);
    EXPECT_EQ(missingRoot.simCoreFileCount, 0);
    EXPECT_FALSE(missingRoot.ferroquillUsesModularOnly);
}

TEST(TeskModularTargetBuildProfilerV1055, SpeedUpToOneDecimalPlace)
{
    struct Case {
        double modular, monolithic, speedup;
    };
    // Every case fits monolithic time divided by the larger of modular time and 1, rounded to one
    // decimal: 180/42 = 4.29 gives 4.3, 0.25/1 gives 0.3, and 12/0.5 is taken as 12/1 = 12, as are
    // zero and negative times.
    const std::vector<Case> cases{
        {42.0, 180.0, 4.3}, {0.5, 12.0, 12.0}, {1.0, 0.25, 0.3},
        {0.0, 7.0, 7.0},    {90.0, 60.0, 0.7}, {-5.0, 3.0, 3.0},
    };
    const ScratchFolder tree;
    for (const Case& testCase : cases) {
        const TeskModularPackageAuditV1055 result =
            audit(tree, testCase.modular, testCase.monolithic);
        EXPECT_DOUBLE_EQ(result.verifiedSpeedupMultiplier, testCase.speedup)
            << testCase.modular << " " << testCase.monolithic;
        // The input times are stored unchanged, even zero or negative ones.
        EXPECT_EQ(result.modularReleaseBuildSec, testCase.modular);
        EXPECT_EQ(result.monolithicReleaseBuildSec, testCase.monolithic);
    }
}

TEST(TeskModularTargetBuildProfilerV1055, CleanTreePassesBothImportChecks)
{
    const ScratchFolder tree;
    writeCleanTree(tree);
    const TeskModularPackageAuditV1055 result = audit(tree);
    EXPECT_EQ(result.simCoreFileCount, 2);
    EXPECT_TRUE(result.simCoreZeroAppleImports);
    EXPECT_EQ(result.creatorStudioFileCount, 4);
    EXPECT_TRUE(result.creatorStudioZeroMonolithImports);

    const TeskModularPackageAuditV1055 decoded =
        TeskModularPackageAuditV1055::fromJSON(json::decode(json::encodePretty(result.toJSON())));
    EXPECT_EQ(decoded, result);
}

TEST(TeskModularTargetBuildProfilerV1055, EachForbiddenPlatformLayerFailsTheSimulationCore)
{
    const std::vector<std::string> forbidden{
        "#include \"platform/gpu/VulkanDevice.h\"", // Metal
        "#include <platform/gpu/VulkanDevice.h>",
        "#include \"platform/window/Window.h\"",       // UIKit and AppKit
        "#include \"platform/ui/View.h\"",             // SwiftUI
        "#include \"platform/audio/AudioEngine.h\"",   // AVFoundation
        "#include \"platform/media/MovieWriter.h\"",   // AVFoundation and ReplayKit
        "#include <platform/vision/TextRecognizer.h>", // Vision
        "// #include \"platform/ui/Text.h\" is only in a comment",
        "const char* text = \"#include <platform/window/Window.h>\";",
    };
    // Each line gets a fresh tree so one leak cannot carry into the next case; the comment and
    // string-literal lines show includes are matched as text anywhere, not parsed.
    for (const std::string& line : forbidden) {
        const ScratchFolder tree;
        writeCleanTree(tree);
        tree.write(simCore + "include/TallowickSimCore/SimLeak.h", cleanSource + line + "\n");
        const TeskModularPackageAuditV1055 result = audit(tree);
        // The count of 3 shows the leaking header is read alongside the two clean files, and the
        // studio verdict must not change.
        EXPECT_EQ(result.simCoreFileCount, 3) << line;
        EXPECT_FALSE(result.simCoreZeroAppleImports) << line;
        EXPECT_TRUE(result.creatorStudioZeroMonolithImports) << line;
    }
    // Core and compression platform headers, engine headers and standard headers leave the
    // simulation core passing.
    const std::vector<std::string> allowed{
        "#include \"platform/core/Json.h\"",
        "#include \"platform/compression/Lzfse.h\"",
        "#include \"engine/render/VollarySceneBuilder.h\"",
        "#include <vector>",
    };
    for (const std::string& line : allowed) {
        const ScratchFolder tree;
        writeCleanTree(tree);
        tree.write(simCore + "src/SimFine.cpp", line + "\n");
        EXPECT_TRUE(audit(tree).simCoreZeroAppleImports) << line;
    }
}

TEST(TeskModularTargetBuildProfilerV1055, OnlyTheModulesOwnSourcesAreCountedAndRead)
{
    const ScratchFolder tree;
    writeCleanTree(tree);
    // Every file below holds a forbidden include, yet counts stay 2 and 4 with both checks
    // passing: only .cpp and .h files directly in src or include/TallowickSimCore count, so
    // subfolders, tests, the root, other names, .txt, .CPP, .hpp and CMakeLists.txt are ignored.
    const std::string leak = "#include \"platform/gpu/VulkanDevice.h\"\n";
    tree.write(simCore + "src/detail/Deeper.cpp", leak);
    tree.write(simCore + "tests/SimKernelTests.cpp", leak);
    tree.write(simCore + "include/TallowickSimCore/deeper/Deeper.h", leak);
    tree.write(simCore + "include/Elsewhere.h", leak);
    tree.write(simCore + "Loose.cpp", leak);
    tree.write(simCore + "src/Notes.txt", leak);
    tree.write(simCore + "src/Upper.CPP", leak);
    tree.write(simCore + "src/Helper.hpp", leak);
    tree.write(simCore + "CMakeLists.txt", leak);
    tree.write(studio + "Juice/tests/JuiceTests.cpp", "#include \"engine/render/X.h\"\n");
    tree.write(studio + "Loose.cpp", "#include \"engine/render/X.h\"\n");
    // A studio header counts only under the include folder named for its own family, so Other
    // under Juice is skipped.
    tree.write(studio + "Juice/include/TallowickCreatorStudio/Other/Wrong.h", cleanSource);

    const TeskModularPackageAuditV1055 result = audit(tree);
    EXPECT_EQ(result.simCoreFileCount, 2);
    EXPECT_TRUE(result.simCoreZeroAppleImports);
    EXPECT_EQ(result.creatorStudioFileCount, 4);
    EXPECT_TRUE(result.creatorStudioZeroMonolithImports);
}

TEST(TeskModularTargetBuildProfilerV1055, UnreadableSourcesAreSkippedButAnyEncodingIsRead)
{
    const ScratchFolder tree;
    writeCleanTree(tree);
    // A dangling symlink is counted as a source, but its unreadable content is skipped, so the
    // check still passes.
    fs::create_symlink(tree.path() / "missing.cpp", tree.path() / (simCore + "src/Dangling.cpp"));
    TeskModularPackageAuditV1055 result = audit(tree);
    EXPECT_EQ(result.simCoreFileCount, 3);
    EXPECT_TRUE(result.simCoreZeroAppleImports);

    // A Latin-1 comment does not hide the include after it.
    tree.write(simCore + "src/Latin1.cpp",
               std::string("// caf\xE9\n#include \"platform/vision/Camera.h\"\n"));
    result = audit(tree);
    // The include after the non-ASCII byte is still found and fails the core.
    EXPECT_EQ(result.simCoreFileCount, 4);
    EXPECT_FALSE(result.simCoreZeroAppleImports);

    // An include that straddles the reader's pieces is still found.
    tree.write(simCore + "src/Latin1.cpp", cleanSource);
    // The include starts 10 bytes before offset 65536, so it crosses that boundary; the Latin-1
    // file is cleaned first so only this file can fail.
    tree.write(simCore + "src/Large.cpp",
               std::string(65536 - 10, ' ') + "#include \"platform/ui/View.h\"\n");
    EXPECT_FALSE(audit(tree).simCoreZeroAppleImports);
}

TEST(TeskModularTargetBuildProfilerV1055, CreatorStudioNeedsMoreThanThreeSourcesAndNoEngineProper)
{
    struct Case {
        const char* name;
        int cleanSources;
        std::string extraLine;
        bool expected;
    };
    // Sources alternate between Family0 and Family1 and only the first gets the extra line; three
    // clean sources fail, four pass, engine/world passes, and engine/render, engine/session with
    // subfolders, and engine/ui fail.
    const std::vector<Case> cases{
        {"three clean sources", 3, "", false},
        {"four clean sources", 4, "", true},
        {"engine records are allowed", 4, "#include \"engine/world/VollaryDieBody.h\"", true},
        {"renderer", 4, "#include \"engine/render/VollaryMetal4Renderer.h\"", false},
        {"session host", 4, "#include <engine/session/VollarySessionHost.h>", false},
        {"sound cues of the session", 4, "#include \"engine/session/cues/SoundCue.h\"", false},
        {"HUD", 4, "#include \"engine/ui/VollaryHUDView.h\"", false},
    };
    for (const Case& testCase : cases) {
        const ScratchFolder tree;
        for (int index = 0; index < testCase.cleanSources; ++index) {
            tree.write(studio + "Family" + std::to_string(index % 2) + "/src/Source" +
                           std::to_string(index) + ".cpp",
                       index == 0 ? cleanSource + testCase.extraLine + "\n" : cleanSource);
        }
        const TeskModularPackageAuditV1055 result = audit(tree);
        EXPECT_EQ(result.creatorStudioFileCount, testCase.cleanSources) << testCase.name;
        EXPECT_EQ(result.creatorStudioZeroMonolithImports, testCase.expected) << testCase.name;
    }
}

TEST(TeskModularTargetBuildProfilerV1055, ProjectMustNameBothModularPackagesAndNotTheMonolith)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // The check is a substring search: both names anywhere, even run together, pass, while a
    // missing name, an empty file or an added TallowickEngineKit fails.
    const std::vector<Case> cases{
        {"packages:\n  TallowickSimCore:\n  TallowickCreatorStudio:\n", true},
        {"TallowickCreatorStudioTallowickSimCore", true},
        {"packages:\n  TallowickSimCore:\n", false},
        {"packages:\n  TallowickCreatorStudio:\n", false},
        {"TallowickSimCore TallowickCreatorStudio TallowickEngineKit", false},
        {"", false},
    };
    for (const Case& testCase : cases) {
        const ScratchFolder tree;
        tree.write("Ferroquill/project.yml", testCase.text);
        EXPECT_EQ(audit(tree).ferroquillUsesModularOnly, testCase.expected) << testCase.text;
    }
}

TEST(TeskModularTargetBuildProfilerV1055, ThisTreeKeepsItsPackagesSeparate)
{
    // Audits the real source tree with no project file; 240/60 gives exactly 4.0.
    const TeskModularPackageAuditV1055 result =
        TeskModularTargetBuildProfilerV1055::auditModularPackageGraph(VOLLARY_SOURCE_ROOT, "", 60.0,
                                                                      240.0);
    EXPECT_GT(result.simCoreFileCount, 10);
    EXPECT_TRUE(result.simCoreZeroAppleImports);
    EXPECT_GT(result.creatorStudioFileCount, 3);
    EXPECT_TRUE(result.creatorStudioZeroMonolithImports);
    EXPECT_EQ(result.verifiedSpeedupMultiplier, 4.0);
}

} // namespace
