/*
 * Lays out one distribution root per call, working through a fixed four-title table. For each
 * title it makes the title's folder and has the Slang exporter write the portable bundle there. It
 * then adds the same synthesized SPIR-V module, a VDF build script and a Steam Deck profile. The
 * SPIR-V file is read back from disk, so its size and magic check describe what was stored. The
 * root driver script and the receipt's summary fields come only after all four titles, so a thrown
 * error returns no receipt and skips the script.
 */
#include "export/TeskSteamDeckCrossCompilerV1095.h"

#include "export/TeskSteamSlangCrossPlatformExporterV1010.h"

#include "platform/core/AtomicFileWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TeskSteamDeckCrossCompilerV1095 {

namespace {

namespace fs = std::filesystem;

// The app id is also the base for the three depot ids in the VDF script, which add 1, 2 and 3 to
// it.
struct DistributedTitle {
    std::string_view title;
    std::int64_t steamAppID;
    double priceUSD;
    std::string_view folderName; // the title with every space replaced by "_"
};

// Table order is the order in which titles are written and listed in the receipt, and its size of
// four is what allFourTitlesReady checks.
constexpr std::array<DistributedTitle, 4> titleTable{{
    {"Quellmarsh", 48001, 9.99, "Quellmarsh"},
    {"Ferroquill", 48002, 9.99, "Ferroquill"},
    {"Bramblecove", 48003, 14.99, "Bramblecove"},
    {"Vornack Sootmire", 48004, 24.99, "Vornack_Sootmire"},
}};

constexpr std::uint32_t spirvMagic = 0x07230203;

// The smallest valid SPIR-V 1.3 module: the header, the Shader capability, the logical GLSL450
// memory model and one void type, as little-endian words.
std::vector<std::byte> synthesizeMinimalValidSPIRV13Module()
{
    // Twelve words of four bytes give a 48-byte module, which is the spirvModuleBytes each entry
    // should report.
    constexpr std::array<std::uint32_t, 12> words{
        spirvMagic, 0x00010300, 0x00545754, 8, 0, 0x00020011, 1, 0x0003000E, 0, 1, 0x00020013, 1,
    };
    std::vector<std::byte> bytes;
    bytes.reserve(words.size() * 4);
    for (const std::uint32_t word : words) {
        // Lowest byte first: the magic word 0x07230203 is emitted as 03 02 23 07, which
        // beginsWithSPIRVMagic reassembles.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::byte>((word >> shift) & 0xFF));
        }
    }
    return bytes;
}

// The lines joined by LF, without one after the last.
std::string joinLines(std::initializer_list<std::string> lines)
{
    std::string text;
    bool first = true;
    for (const std::string& line : lines) {
        // A separator goes before every line but the first, so there is no trailing newline; an
        // empty list gives an empty string.
        if (!first) {
            text += '\n';
        }
        text += line;
        first = false;
    }
    return text;
}

std::string vdfBuildScript(const DistributedTitle& row)
{
    // A std::string copy is needed, since a string_view cannot be joined with + onto a
    // std::string.
    const std::string title(row.title);
    const auto depot = [&](std::int64_t offset, const std::string& localPath) {
        // For Quellmarsh, 48001, the depots are 48002 for win64, 48003 for steamos_vulkan and
        // 48004 for macos_arm64.
        return "        \"" + std::to_string(row.steamAppID + offset) +
               "\" { \"FileMapping\" { \"LocalPath\" \"" + localPath +
               "\" \"DepotPath\" \".\" \"recursive\" \"1\" } }";
    };
    return joinLines({
        "\"AppBuild\"",
        "{",
        "    \"AppID\" \"" + std::to_string(row.steamAppID) + "\"",
        "    \"Desc\" \"Tallowick " + title +
            " v1100 Multi-Platform Release (Windows DX12 + Steam Deck Vulkan + macOS Metal 4)\"",
        "    \"ContentRoot\" \"./\"",
        "    \"BuildOutput\" \"./steam_output/\"",
        "    \"Depots\"",
        "    {",
        depot(1, "win64/*"),
        depot(2, "steamos_vulkan/*"),
        depot(3, "macos_arm64/*"),
        "    }",
        "}",
    });
}

// JSON assembled as text; the titles of the table need no escaping.
std::string steamDeckProfile(const DistributedTitle& row)
{
    return joinLines({
        "{",
        "  \"title\": \"" + std::string(row.title) + "\",",
        "  \"steam_deck_verified_target\": \"1280x800@60Hz\",",
        "  \"render_api\": \"Vulkan 1.3 (SPIR-V via Slang) / DX12 (Windows)\",",
        "  \"sim_core\": \"TallowickSimCore portable static library (no platform frameworks)\",",
        "  \"controller_layout\": {",
        "    \"left_stick\": \"Move / Aim\",",
        "    \"right_stick\": \"Camera / Orbit\",",
        "    \"south_button\": \"Interact / Swing / Place Chip\",",
        "    \"right_trigger\": \"Fire / Carry Grip / Run Benchmark\",",
        "    \"back_grip_l4\": \"Push-to-Talk 3D Proximity Voice\",",
        "    \"back_grip_r4\": \"Save 9:16 Viral Highlight Clip\"",
        "  }",
        "}",
    });
}

// With set -euo pipefail the script stops at the first failing command or unset variable. The
// shader step is skipped when slangc is absent, and ${s%.slang} drops the extension so the outputs
// land beside each source.
constexpr std::string_view buildDriverScript =
    "#!/usr/bin/env bash\n"
    "set -euo pipefail\n"
    "# TallowickTesk v1100.0 Cross-Platform Build Driver (Apple Silicon + SteamOS/Linux + "
    "Windows DX12)\n"
    "echo \"1. Testing portable TallowickSimCore (zero Apple dependencies)...\"\n"
    "ctest --test-dir \"$HOME/Developer/TallowickTesk/build\" -L simcore --output-on-failure\n"
    "echo \"2. Compiling Slang shaders -> SPIR-V (Vulkan 1.3) & DXIL (DX12) when slangc is "
    "installed...\"\n"
    "if command -v slangc >/dev/null 2>&1; then\n"
    "  for s in */tallowick_pbr_rhi.slang; do\n"
    "    slangc \"$s\" -target spirv -profile glsl_460 -o \"${s%.slang}.spv\"\n"
    "    slangc \"$s\" -target dxil  -profile sm_6_6   -o \"${s%.slang}.dxil\"\n"
    "  done\n"
    "fi\n"
    "echo \"3. Ready for Valve steamcmd +run_app_build on all 4 Tallowick flagship titles!\"";

bool beginsWithSPIRVMagic(std::span<const std::uint8_t> bytes)
{
    // Fewer than four bytes, such as an empty read-back, cannot hold the magic word.
    if (bytes.size() < 4) {
        return false;
    }
    const std::uint32_t word =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return word == spirvMagic;
}

} // namespace

TeskSteamMultiTitleDistReceiptV1095 packageAllFourTitlesForSteamAndSteamDeck(const fs::path& to)
{
    fs::create_directories(to);
    const std::vector<std::byte> spirvModule = synthesizeMinimalValidSPIRV13Module();

    TeskSteamMultiTitleDistReceiptV1095 receipt;
    for (const DistributedTitle& row : titleTable) {
        const fs::path titleFolder = to / row.folderName;
        fs::create_directories(titleFolder);
        TeskSteamSlangCrossPlatformExporterV1010::exportSteamPortableBundle(
            std::string(row.title), row.steamAppID, titleFolder);

        const fs::path spirvPath = titleFolder / "tallowick_pbr_vulkan13.spv";
        platform::writeFileAtomically(spirvPath, spirvModule);
        // Reading the file back makes the receipt report the stored bytes rather than the
        // in-memory buffer.
        const std::vector<std::uint8_t> readBack = platform::readFile(spirvPath);

        // Named by app id, for example app_build_48004.vdf for Vornack Sootmire.
        const fs::path vdfPath =
            titleFolder / ("app_build_" + std::to_string(row.steamAppID) + ".vdf");
        platform::writeFileAtomically(vdfPath, vdfBuildScript(row));
        const fs::path profilePath = titleFolder / "steam_deck_profile.json";
        platform::writeFileAtomically(profilePath, steamDeckProfile(row));

        // An entry is appended only after all of the title's files are written, so a thrown error
        // ends the call before that title is recorded.
        receipt.packagedTitles.push_back(TeskSteamTitleDistEntryV1095{
            .title = std::string(row.title),
            .steamAppID = row.steamAppID,
            .priceUSD = row.priceUSD,
            .steamDeckProfilePath = profilePath.string(),
            .vdfScriptPath = vdfPath.string(),
            .spirvModuleBytes = static_cast<std::int64_t>(readBack.size()),
            .spirvMagicValid = beginsWithSPIRVMagic(readBack),
        });
    }

    const fs::path scriptPath = to / "build_steam_all_4_titles.sh";
    platform::writeFileAtomically(scriptPath, buildDriverScript);

    receipt.distRootPath = to.string();
    // Because every failure throws, this is true whenever the loop finishes over the four-row
    // table.
    receipt.allFourTitlesReady = receipt.packagedTitles.size() == 4;
    // Starts true and is ANDed with each entry's flag; an empty list would leave it true.
    receipt.allSPIRVMagicValid = true;
    for (const TeskSteamTitleDistEntryV1095& entry : receipt.packagedTitles) {
        receipt.allSPIRVMagicValid = receipt.allSPIRVMagicValid && entry.spirvMagicValid;
    }
    receipt.buildDriverScriptPath = scriptPath.string();
    return receipt;
}

} // namespace TeskSteamDeckCrossCompilerV1095
