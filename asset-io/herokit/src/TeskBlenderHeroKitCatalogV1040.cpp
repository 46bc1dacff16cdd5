/*
 * Finds hero mesh files by plain name in a fixed order of folders, reads one whole within a size
 * cap, decodes it with the engine's mesh reader and uploads vertices and indices to the GPU.
 * Decoding takes the counts and indices from the reader, but copies each vertex straight from the
 * file bytes as its raw record, and records the height range for the audit. loadTWMSv2 runs
 * lookup, read, decode and upload in that order and stops at the first step that fails.
 */
#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"

#include "engine/render/vault/TwmsFormat.h"
#include "engine/render/vault/TwmsReader.h"

#include "platform/core/Folders.h"
#include "platform/core/RegularFileReader.h"
#include "platform/gpu/Device.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

constexpr std::string_view goldenVaultFolderName = "GoldenVaultPack";
// The build may name the developer's folder of hero meshes; empty means none.
constexpr std::string_view developerFolderOfBuild = TESK_HERO_KIT_DEVELOPER_FOLDER;
// Far above any hero mesh, so that a stray huge file cannot exhaust memory.
constexpr std::uint64_t maximumHeroFileBytes = std::uint64_t{256} << 20;

// One plain file name: no folder part, and not a name that means a folder.
bool isSingleComponent(std::string_view filename)
{
    // A name containing '/' is refused, because joining it to a folder could reach another folder;
    // an absolute name would even replace the folder. NUL would cut the name short for the OS, and
    // "." and ".." name the folder itself or its parent.
    return !filename.empty() && filename != "." && filename != ".." &&
           filename.find('/') == std::string_view::npos &&
           filename.find('\0') == std::string_view::npos;
}

bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

static_assert(sizeof(TeskHeroVertexV1040) == 48, "a hero vertex is the file's 48-byte record");
static_assert(std::endian::native == std::endian::little,
              "the file's little-endian floats are copied as they stand");

// The vertex record as it stands in the file: the showcase shader unpacks the material
// float itself, so it must reach the GPU unchanged.
TeskHeroVertexV1040 fileVertex(std::span<const std::uint8_t> file, std::uint64_t meshletCount,
                               std::uint64_t index)
{
    // Vertex records follow the header and every meshlet record. So vertex i starts at headerBytes
    // + meshletRecordBytes × meshletCount + vertexStride(2) × i; with 3 meshlets, vertex 0 starts
    // right after the third meshlet record.
    const std::uint64_t offset = TwmsFormat::headerBytes +
                                 TwmsFormat::meshletRecordBytes * meshletCount +
                                 TwmsFormat::vertexStride(2) * index;
    TeskHeroVertexV1040 vertex{};
    // Copying bytes instead of casting the pointer avoids reading floats through a misaligned
    // pointer into the file buffer.
    std::memcpy(&vertex, file.data() + offset, sizeof vertex);
    return vertex;
}

std::span<const std::byte> bytesOf(const auto& records)
{
    // Views the vector's elements as raw bytes for upload, without copying them.
    return std::as_bytes(std::span(records));
}

} // namespace

HeroAssetLocations HeroAssetLocations::standard()
{
    // An empty build folder gives an empty path, which the lookups skip.
    return {
        .developerFolder = std::filesystem::path(developerFolderOfBuild),
        .resourceFolder = platform::Folders::resources(),
    };
}

std::optional<std::filesystem::path>
TeskBlenderHeroKitCatalogV1040::locateHeroAsset(std::string_view filename,
                                                const HeroAssetLocations& locations)
{
    if (!isSingleComponent(filename)) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> candidates;
    if (!locations.developerFolder.empty()) {
        candidates.push_back(locations.developerFolder / filename);
    }
    if (!locations.resourceFolder.empty()) {
        candidates.push_back(locations.resourceFolder / goldenVaultFolderName / filename);
        candidates.push_back(locations.resourceFolder / filename);
    }
    for (const std::filesystem::path& candidate : candidates) {
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<DecodedHeroMesh>
TeskBlenderHeroKitCatalogV1040::decodeTWMSv2(std::span<const std::uint8_t> file,
                                             std::string_view filename)
{
    // A file no longer than its header can hold no records, so it is refused before the reader
    // sees it.
    if (file.size() <= TwmsFormat::headerBytes) {
        return std::nullopt;
    }
    std::optional<TwmsDecodedMesh> mesh = TwmsReader::decode(file, TwmsPlacement::authoredOrigin);
    // Only version 2 is kept, because the record copy below reads with the version-2 vertex
    // stride.
    if (!mesh || mesh->twmsVersion != static_cast<std::uint32_t>(TwmsVersion::version2)) {
        return std::nullopt;
    }

    DecodedHeroMesh decoded;
    decoded.vertices.reserve(mesh->vertices.size());
    // A NaN height compares false both ways and so moves neither bound.
    float minY = 1'000'000'000.0f;
    float maxY = -1'000'000'000.0f;
    // The reader has checked that the file holds every record.
    const auto meshletCount = static_cast<std::uint64_t>(mesh->meshletCount);
    for (std::uint64_t index = 0; index < static_cast<std::uint64_t>(mesh->vertexCount); ++index) {
        const TeskHeroVertexV1040 vertex = fileVertex(file, meshletCount, index);
        if (vertex.py < minY) {
            minY = vertex.py;
        }
        if (vertex.py >= maxY) {
            maxY = vertex.py;
        }
        decoded.vertices.push_back(vertex);
    }
    decoded.indices = std::move(mesh->indices);
    // Integer division drops any trailing partial triangle: 8 indices give 2 triangles.
    decoded.audit = {
        .filename = std::string(filename),
        .meshletCount = mesh->meshletCount,
        .vertexCount = mesh->vertexCount,
        .triangleCount = static_cast<std::int64_t>(decoded.indices.size() / 3),
        .minY = minY,
        .maxY = maxY,
        .fileSizeBytes = static_cast<std::int64_t>(file.size()),
        .groundedOK = TeskHeroKitAuditV1040::isGrounded(minY, maxY),
    };
    return decoded;
}

std::optional<TeskLoadedTWMSv2HeroV1040>
TeskBlenderHeroKitCatalogV1040::loadTWMSv2(std::string_view filename, platform::gpu::Device& device,
                                           const HeroAssetLocations& locations)
{
    const std::optional<std::filesystem::path> path = locateHeroAsset(filename, locations);
    if (!path) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> file =
        platform::readRegularFileOfOpeningSize(*path, maximumHeroFileBytes);
    if (!file) {
        return std::nullopt;
    }
    std::optional<DecodedHeroMesh> mesh = decodeTWMSv2(*file, filename);
    if (!mesh) {
        return std::nullopt;
    }
    // Both buffers must exist. If only one was made, it is released when its shared pointer goes
    // out of scope on the early return.
    auto vertexBuffer = device.makeBuffer(bytesOf(mesh->vertices));
    auto indexBuffer = device.makeBuffer(bytesOf(mesh->indices));
    if (vertexBuffer == nullptr || indexBuffer == nullptr) {
        return std::nullopt;
    }
    // indexCount is the full number of indices, including any remainder that the audit does not
    // count as a triangle.
    return TeskLoadedTWMSv2HeroV1040{
        .audit = std::move(mesh->audit),
        .vertexBuffer = std::move(vertexBuffer),
        .indexBuffer = std::move(indexBuffer),
        .indexCount = static_cast<std::int64_t>(mesh->indices.size()),
    };
}
