/*
 * Writes a portable Steam build folder for one title and checks the shared simulation core along
 * the way. The target folder is created first, then the Slang shader, a CMake project and the app
 * ID file are written. Next a dropped cargo body, a golf drive and a chip board run through the
 * core, and a world snapshot is encoded and decoded again. The results fill a bundle record, which
 * is saved last as a sorted-key JSON manifest and returned.
 */
#include "export/TeskSteamSlangCrossPlatformExporterV1010.h"

#include "TallowickSimCore/SimCargoBody.h"
#include "TallowickSimCore/SimCircuitCascadeKernel.h"
#include "TallowickSimCore/SimGolfFlightKernel.h"
#include "TallowickSimCore/SimWorldSnapshot.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/json/Json.h"

#include <array>
#include <string_view>
#include <vector>

namespace TeskSteamSlangCrossPlatformExporterV1010 {

namespace {

namespace fs = std::filesystem;
namespace json = platform::json;

// The physically based renderer for Vulkan, DirectX 12 and Metal from one Slang source.
constexpr std::string_view slangShaderSource =
    R"slang(// TallowickTesk v1010.0 — Unified Slang PBR RHI Shader
// Compiles cleanly to:
//   - Vulkan 1.3 SPIR-V (Steam Deck / Linux / Windows): slangc -target spirv -profile glsl_460
//   - DirectX 12 DXIL   (Windows PC):                   slangc -target dxil  -profile sm_6_6
//   - Apple Metal 4 MSL (macOS / iOS / iPadOS):         slangc -target metal
struct FrameUniforms {
    float4x4 viewProj;
    float3 sunDir;
    float timeSec;
    float3 cameraPos;
    float gravityG;
};
ConstantBuffer<FrameUniforms> uFrame : register(b0);

struct VSIn {
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float4 color : COLOR0;
    float2 roughMet : TEXCOORD0;
};

struct PSIn {
    float4 clipPos : SV_Position;
    float3 worldPos : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 color : COLOR0;
    float2 roughMet : TEXCOORD2;
};

[shader("vertex")]
PSIn vsMain(VSIn IN) {
    PSIn OUT;
    OUT.clipPos = mul(uFrame.viewProj, float4(IN.pos, 1.0));
    OUT.worldPos = IN.pos;
    OUT.normal = normalize(IN.normal);
    OUT.color = IN.color;
    OUT.roughMet = IN.roughMet;
    return OUT;
}

[shader("fragment")]
float4 psMain(PSIn IN) : SV_Target {
    float3 N = normalize(IN.normal);
    float3 L = normalize(uFrame.sunDir);
    float3 V = normalize(uFrame.cameraPos - IN.worldPos);
    float3 H = normalize(L + V);
    float NdotL = saturate(dot(N, L));
    float NdotH = saturate(dot(N, H));
    float rough = clamp(IN.roughMet.x, 0.06, 0.98);
    float metal = saturate(IN.roughMet.y);
    float specPow = lerp(128.0, 6.0, rough);
    float spec = pow(NdotH, specPow) * lerp(0.18, 0.95, metal);
    float3 skyAmb = lerp(float3(0.08, 0.1, 0.14), float3(0.28, 0.36, 0.48), N.y * 0.5 + 0.5);
    float3 col = IN.color.rgb * (skyAmb + NdotL * float3(1.05, 0.98, 0.9)) + spec * float3(1.0, 0.96, 0.9);
    col = col / (col + 0.85);
    return float4(pow(saturate(col), 1.0 / 2.2), 1.0);
})slang";

// Spaces are dropped only from the project name, so "Vornack Sootmire" gives
// project(VornackSootmire_SteamRHI LANGUAGES CXX), while the STATUS message keeps the title as
// given; the lines are joined with newlines and no trailing newline.
std::string cmakeProjectText(const std::string& title)
{
    std::string projectName;
    for (const char character : title) {
        if (character != ' ') {
            projectName += character;
        }
    }
    // The comment entry is two adjacent string literals that the compiler joins, so the array
    // still holds five lines.
    const std::array<std::string, 5> lines{
        "cmake_minimum_required(VERSION 3.24)",
        "project(" + projectName + "_SteamRHI LANGUAGES CXX)",
        "set(CMAKE_CXX_STANDARD 20)",
        "# Links the platform-agnostic TallowickSimCore static library alongside SDL3, "
        "Vulkan/DX12 and the Steamworks SDK.",
        "message(STATUS \"TallowickTesk v1010 Portable Target: " + title +
            " (Vulkan SPIR-V + DX12 DXIL + TallowickSimCore)\")",
    };
    std::string text = lines[0];
    for (std::size_t index = 1; index < lines.size(); ++index) {
        text += "\n" + lines[index];
    }
    return text;
}

// The cargo starts at rest 2.5 m up with full integrity and value and no cracks, and the bundle's
// verification needs crackCount above zero after the drop.
SimCargoBody proofCargo()
{
    SimCargoBody body;
    body.label = "Grand Piano";
    body.position = SimVec3{0.0, 2.5, 0.0};
    body.velocity = SimVec3::zero;
    body.massKg = 320.0;
    body.initialValueUSD = 145000.0;
    body.currentValueUSD = 145000.0;
    body.integrity = 1.0;
    body.crackCount = 0;
    body.impactThresholdG = 2.4;
    return body;
}

// The same vector is evaluated for GFLOPS and stored in the snapshot, so both see identical chips.
std::vector<SimPlacedChip> proofBoard()
{
    return {
        SimPlacedChip("s1", SimChipModuleKind::l2CacheTile, 1, 1, 1),
        SimPlacedChip("s2", SimChipModuleKind::amxTensorCore, 1, 2, 1),
        SimPlacedChip("s3", SimChipModuleKind::cryoHeatPipe, 2, 2, 1),
        SimPlacedChip("s4", SimChipModuleKind::overclockBus, 2, 1, 1),
        SimPlacedChip("s5", SimChipModuleKind::quantumJunction, 0, 2, 1),
    };
}

} // namespace

// The folder and any missing parents are created before anything is written, so a path that is a
// file or lies below one throws filesystem_error with no file produced.
TeskSteamExportBundleV1010 exportSteamPortableBundle(const std::string& title,
                                                     std::int64_t steamAppID, const fs::path& to)
{
    fs::create_directories(to);

    const fs::path shaderPath = to / "tallowick_pbr_rhi.slang";
    const fs::path cmakePath = to / "CMakeLists.txt";
    const fs::path manifestPath = to / "steam_launch_manifest.json";
    platform::writeFileAtomically(shaderPath, slangShaderSource);
    platform::writeFileAtomically(cmakePath, cmakeProjectText(title));
    platform::writeFileAtomically(to / "steam_appid.txt", std::to_string(steamAppID) + "\n");

    // Cargo: a grand piano dropped from 2.5 m for 80 frames.
    SimCargoBody cargo = proofCargo();
    // 80 steps of 1/60 s advance the cargo by about 1.33 s.
    for (int frame = 0; frame < 80; ++frame) {
        cargo.step(1.0 / 60.0, 9.81, {}, 0.0);
    }

    // Golf: a drive under lunar gravity and air.
    const SimGolfShotResult drive =
        SimGolfFlightKernel::simulateDrive(76.0, 13.5, 2400.0, 1.62, 0.02, SimVec3::zero);

    // Chips: the five-chip board at 32 °C.
    const std::vector<SimPlacedChip> board = proofBoard();
    const SimCascadeEvaluation evaluation =
        SimCircuitCascadeKernel::evaluateBoard(board, 32.0, 1.0);

    // Snapshot: encoding the state and decoding it again must give it back exactly.
    const SimWorldSnapshot snapshot{
        .schemaVersion = 1010,
        .gameID = title,
        .tick = 1010,
        .cargo = {cargo},
        .chips = board,
    };
    // The encoded length becomes snapshotBytes, and the decoded copy must compare equal for
    // snapshotExactRoundTrip to be true.
    const std::string snapshotJSON = snapshot.encodeDeterministicJSON();
    const SimWorldSnapshot decoded = SimWorldSnapshot::decodeDeterministicJSON(snapshotJSON);

    // portableSimCoreVerified needs all four at once: more than 50000 GFLOPS, a carry over 1200
    // yards, at least one crack and no thermal throttling; the tests expect about 1688.73 yards
    // and 853262 GFLOPS.
    TeskSteamExportBundleV1010 bundle{
        .title = title,
        .steamAppIDPlaceholder = steamAppID,
        .outputDirectory = to.string(),
        .slangShaderPath = shaderPath.string(),
        .cmakeProjectPath = cmakePath.string(),
        .manifestPath = manifestPath.string(),
        .portableSimCoreVerified = evaluation.totalGFLOPS > 50000.0 && drive.carryYards > 1200.0 &&
                                   cargo.crackCount > 0 && !evaluation.thermalThrottled,
        .lunarCarryYards = drive.carryYards,
        .ferroquillGFLOPS = evaluation.totalGFLOPS,
        .snapshotBytes = static_cast<std::int64_t>(snapshotJSON.size()),
        .snapshotExactRoundTrip = decoded == snapshot,
    };
    // The manifest goes last because it records the simulation results, and sorted keys give fixed
    // text starting with cmakeProjectPath and ending with title.
    platform::writeFileAtomically(manifestPath,
                                  json::encodePretty(bundle.toJSON(), json::KeyOrder::sorted));
    return bundle;
}

} // namespace TeskSteamSlangCrossPlatformExporterV1010
