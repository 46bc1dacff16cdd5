#include "export/TeskModularTargetBuildProfilerV1055.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace TeskModularTargetBuildProfilerV1055 {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view simCoreFolder = "/Packages/TallowickSimCore";
constexpr std::string_view creatorStudioFolder = "/Packages/TallowickCreatorStudio";
constexpr std::array<std::string_view, 2> sourceSuffixes{".cpp", ".h"};

// The seven frameworks the simulation core must not use, by the include prefixes of the
// platform layers that stand in for them in this tree. SDL's window layer stands in for both
// interface frameworks' windows and events, the audio and media layers for the media one.
struct ForbiddenStandIn {
    std::string_view framework;
    std::string_view includePrefix;
};
constexpr std::array<ForbiddenStandIn, 8> forbiddenStandIns{{
    {"Metal", "platform/gpu/"},
    {"UIKit", "platform/window/"},
    {"AppKit", "platform/window/"},
    {"SwiftUI", "platform/ui/"},
    {"AVFoundation", "platform/audio/"},
    {"AVFoundation", "platform/media/"},
    {"Vision", "platform/vision/"},
    {"ReplayKit", "platform/media/"},
}};

// The engine monolith: its renderer, session host and interface. Its record module
// engine/world is what the packages may share with the engine.
constexpr std::array<std::string_view, 3> monolithIncludePrefixes{
    "engine/render/",
    "engine/session/",
    "engine/ui/",
};

// Both spellings of an include of anything under the prefix.
void appendIncludeStatements(std::vector<std::string>& statements, std::string_view prefix)
{
    statements.push_back("#include \"" + std::string(prefix));
    statements.push_back("#include <" + std::string(prefix));
}

std::vector<std::string> forbiddenImportStatements()
{
    std::vector<std::string> statements;
    for (const ForbiddenStandIn& standIn : forbiddenStandIns) {
        appendIncludeStatements(statements, standIn.includePrefix);
    }
    return statements;
}

std::vector<std::string> monolithImportStatements()
{
    std::vector<std::string> statements;
    for (const std::string_view prefix : monolithIncludePrefixes) {
        appendIncludeStatements(statements, prefix);
    }
    return statements;
}

bool isSourceName(const std::string& name)
{
    return std::any_of(sourceSuffixes.begin(), sourceSuffixes.end(),
                       [&](std::string_view suffix) { return name.ends_with(suffix); });
}

// The direct entries of a folder with a source suffix; a folder that cannot be listed has none.
void appendSources(std::vector<fs::path>& sources, const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            return;
        }
        if (isSourceName(entries->path().filename().string())) {
            sources.push_back(entries->path());
        }
    }
}

std::vector<fs::path> moduleSources(const fs::path& moduleFolder, const fs::path& headerPath)
{
    std::vector<fs::path> sources;
    appendSources(sources, moduleFolder / "src");
    appendSources(sources, moduleFolder / "include" / headerPath);
    return sources;
}

std::vector<fs::path> creatorStudioSources(const fs::path& packageFolder)
{
    std::vector<fs::path> sources;
    std::error_code error;
    fs::directory_iterator families(packageFolder, error);
    if (error) {
        return sources;
    }
    for (; families != fs::directory_iterator(); families.increment(error)) {
        if (error) {
            break;
        }
        if (!families->is_directory(error)) {
            continue;
        }
        const fs::path family = families->path().filename();
        for (const fs::path& source :
             moduleSources(families->path(), fs::path("TallowickCreatorStudio") / family)) {
            sources.push_back(source);
        }
    }
    return sources;
}

// Which of the needles the file holds, read in pieces so that a file of any size costs a
// bounded buffer; nullopt when the file cannot be read. The needles are ASCII, so a byte search
// finds them in any encoding of the text around them.
std::optional<std::vector<bool>> findInFile(const fs::path& path,
                                            const std::vector<std::string>& needles)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::size_t longestNeedle = 0;
    for (const std::string& needle : needles) {
        longestNeedle = std::max(longestNeedle, needle.size());
    }

    constexpr std::size_t pieceSize = 1 << 16;
    std::vector<bool> found(needles.size(), false);
    std::string window;
    std::string piece(pieceSize, '\0');
    while (file) {
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::size_t count = static_cast<std::size_t>(file.gcount());
        if (count == 0) {
            break;
        }
        window.append(piece, 0, count);
        for (std::size_t index = 0; index < needles.size(); ++index) {
            if (!found[index] && window.find(needles[index]) != std::string::npos) {
                found[index] = true;
            }
        }
        // Keep just enough of the end for a needle that straddles two pieces.
        const std::size_t keep = longestNeedle > 0 ? longestNeedle - 1 : 0;
        if (window.size() > keep) {
            window.erase(0, window.size() - keep);
        }
    }
    if (file.bad()) {
        return std::nullopt;
    }
    return found;
}

bool holdsAny(const std::optional<std::vector<bool>>& found)
{
    return found && std::find(found->begin(), found->end(), true) != found->end();
}

} // namespace

TeskModularPackageAuditV1055 auditModularPackageGraph(const std::string& teskRootPath,
                                                      const std::string& ferroquillProjectPath,
                                                      double measuredModularBuildSec,
                                                      double measuredMonolithicBuildSec)
{
    const std::vector<fs::path> simCoreSources =
        moduleSources(fs::path(teskRootPath + std::string(simCoreFolder)), "TallowickSimCore");
    const std::vector<fs::path> studioSources =
        creatorStudioSources(fs::path(teskRootPath + std::string(creatorStudioFolder)));

    bool simCoreClean = !simCoreSources.empty();
    const std::vector<std::string> forbidden = forbiddenImportStatements();
    for (const fs::path& source : simCoreSources) {
        if (holdsAny(findInFile(source, forbidden))) {
            simCoreClean = false;
        }
    }

    bool studioClean = studioSources.size() > 3;
    const std::vector<std::string> monolith = monolithImportStatements();
    for (const fs::path& source : studioSources) {
        if (holdsAny(findInFile(source, monolith))) {
            studioClean = false;
        }
    }

    const std::vector<std::string> projectNames{"TallowickSimCore", "TallowickCreatorStudio",
                                                "TallowickEngineKit"};
    const std::vector<bool> projectHolds =
        findInFile(fs::path(ferroquillProjectPath), projectNames)
            .value_or(std::vector<bool>(projectNames.size(), false));
    const bool modularOnly = projectHolds[0] && projectHolds[1] && !projectHolds[2];

    const double ratio = measuredMonolithicBuildSec / std::max(measuredModularBuildSec, 1.0);
    return TeskModularPackageAuditV1055{
        .simCoreZeroAppleImports = simCoreClean,
        .creatorStudioZeroMonolithImports = studioClean,
        .creatorStudioFileCount = static_cast<std::int64_t>(studioSources.size()),
        .simCoreFileCount = static_cast<std::int64_t>(simCoreSources.size()),
        .ferroquillUsesModularOnly = modularOnly,
        .monolithicReleaseBuildSec = measuredMonolithicBuildSec,
        .modularReleaseBuildSec = measuredModularBuildSec,
        .verifiedSpeedupMultiplier = std::round(ratio * 10.0) / 10.0,
    };
}

} // namespace TeskModularTargetBuildProfilerV1055
