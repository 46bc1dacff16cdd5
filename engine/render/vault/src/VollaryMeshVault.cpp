#include "engine/render/vault/VollaryMeshVault.h"

#include "MeshFileReading.h"

#include "engine/render/materials/VollaryPBRAndIBLBank.h"
#include "engine/render/vault/TwmsFormat.h"
#include "engine/render/vault/TwmsReader.h"

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/Folders.h"
#include "platform/crypto/Sha256.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"

#include <exception>
#include <system_error>
#include <vector>

using platform::gpu::Buffer;
using platform::gpu::CommandQueue;
using platform::gpu::Device;
using platform::gpu::StorageMode;

namespace {

constexpr std::string_view goldenVaultFolderName = "GoldenVaultPack";
// The build may name a fixed folder of the perimeter meshes; empty means none.
constexpr std::string_view goldenVaultFallbackFolder = VOLLARY_GOLDEN_VAULT_FALLBACK_PATH;

bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

std::filesystem::path currentWorkingDirectory()
{
    std::error_code error;
    return std::filesystem::current_path(error);
}

std::filesystem::path meshFileName(std::string_view stem)
{
    return std::string(stem) + std::string(TwmsFormat::fileExtension);
}

// Whether the archive holds exactly what packing these files would put in it: one entry per
// file, in their order, each of the file's name, size and digest. The entries' blobs are not
// decoded here; the vault reads them next, and a copy that fails its check then shows.
bool archiveHoldsEveryFile(const VollaryMeshVault::ReadArchive& archive,
                           const std::vector<std::filesystem::path>& files)
{
    if (archive.layout.manifest.entries.size() != files.size()) {
        return false;
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        const TeskTWPakEntryV1085& entry = archive.layout.manifest.entries[index];
        const auto bytes = vault::readMeshFile(files[index]);
        if (!bytes || bytes->empty() || entry.name != files[index].filename().string() ||
            entry.uncompressedBytes != static_cast<std::int64_t>(bytes->size()) ||
            entry.sha256Hex != platform::crypto::sha256Hex(*bytes)) {
            return false;
        }
    }
    return true;
}

// The verified contents of the archive's entry of that name; none when it has none or the copy
// fails its check.
std::optional<std::vector<std::uint8_t>> archivedCopy(const VollaryMeshVault::ReadArchive& archive,
                                                      std::string_view named)
{
    try {
        const TeskTWPakEntryV1085* entry = twpak::findEntry(archive.layout.manifest, named);
        if (entry == nullptr) {
            return std::nullopt;
        }
        return TeskTWPakBinaryArchiveStreamerV1085::verifiedEntryData(archive.bytes, archive.layout,
                                                                      *entry);
    } catch (...) {
        // A copy that cannot be had, out of memory included, is one the archive fails to give.
        return std::nullopt;
    }
}

struct MeshBuffers {
    std::shared_ptr<Buffer> vertices;
    std::shared_ptr<Buffer> indices;
};

// Copies of both buffers in device-local memory, made by one command buffer that is waited
// for; none when any part of the copy fails, so the caller keeps the shared ones.
std::optional<MeshBuffers> copiedToPrivateStorage(Device& device, CommandQueue& queue,
                                                  const MeshBuffers& shared)
{
    MeshBuffers devicePrivate{
        device.makeBuffer(shared.vertices->length(), StorageMode::devicePrivate),
        device.makeBuffer(shared.indices->length(), StorageMode::devicePrivate),
    };
    if (devicePrivate.vertices == nullptr || devicePrivate.indices == nullptr) {
        return std::nullopt;
    }
    const auto commands = queue.makeCommandBuffer();
    if (commands == nullptr) {
        return std::nullopt;
    }
    commands->copy(*shared.vertices, 0, *devicePrivate.vertices, 0, shared.vertices->length());
    commands->copy(*shared.indices, 0, *devicePrivate.indices, 0, shared.indices->length());
    if (!commands->commit()) {
        return std::nullopt;
    }
    commands->waitUntilCompleted();
    // Buffers whose copy never ran hold nothing; the shared ones are still whole.
    if (commands->status() != platform::gpu::CommandBufferStatus::completed) {
        return std::nullopt;
    }
    return devicePrivate;
}

} // namespace

VollaryMeshVault::VollaryMeshVault(std::shared_ptr<Device> device, VollaryVaultSpec vaultSpec)
    : m_device(std::move(device))
    , m_spec(std::move(vaultSpec))
    , m_vaultDirectory(resolveVaultDirectory(m_spec))
{
    // The bank reads its stored material arrays and uploads them through a queue of its own
    // while the meshes are read and uploaded here: neither needs the other.
    m_pbrBank = std::async(std::launch::async, [device = m_device, folder = m_vaultDirectory] {
                    const auto bankQueue = device != nullptr ? device->makeCommandQueue() : nullptr;
                    return bankQueue != nullptr
                               ? VollaryPBRAndIBLBank::make(device, bankQueue, folder)
                               : nullptr;
                }).share();
    std::shared_ptr<CommandQueue> commandQueue;
    if (m_device != nullptr) {
        commandQueue = m_device->makeCommandQueue();
    }

    std::error_code ignored;
    std::filesystem::create_directories(m_vaultDirectory, ignored);

    const std::filesystem::path archiveURL = m_vaultDirectory / m_spec.pakFilename;
    // The archive is read once: the check of what it holds and every copy taken from it share
    // that one read.
    std::optional<ReadArchive> archive;
    const ArchiveUse archiveUse = rebuildArchiveFromLooseFiles(archiveURL, archive);
    if (archiveUse != ArchiveUse::looseFilesOnly && !archive.has_value()) {
        archive = readArchive(archiveURL);
    }
    if (loadListedStems(archiveUse != ArchiveUse::looseFilesOnly ? &archive : nullptr,
                        commandQueue) == ArchivedCopies::someUnreadable &&
        archiveUse == ArchiveUse::keptArchiveFirst) {
        // A kept archive whose copy fails its check is damaged: it is packed anew, so that the
        // next start reads it again. This start already has the loose file's mesh.
        packArchive(archiveURL);
    }
    if (m_spec.includeGoldenVaultPerimeterTrees) {
        loadGoldenVaultPerimeter(commandQueue);
    }
}

VollaryMeshVault::~VollaryMeshVault() = default;

std::shared_ptr<const VollaryLoadedMesh> VollaryMeshVault::mesh(std::string_view named) const
{
    const auto found = m_meshes.find(named);
    return found != m_meshes.end() ? found->second : nullptr;
}

std::filesystem::path VollaryMeshVault::resolveVaultDirectory(const VollaryVaultSpec& spec)
{
    const std::filesystem::path candidates[] = {
        platform::Folders::resources() / spec.vaultSubfolderName,
        spec.fallbackAbsoluteVaultPath,
        currentWorkingDirectory() / "Resources" / spec.vaultSubfolderName,
    };
    for (const std::filesystem::path& candidate : candidates) {
        if (pathExists(candidate)) {
            return candidate;
        }
    }
    return spec.fallbackAbsoluteVaultPath;
}

std::filesystem::path VollaryMeshVault::looseFileURL(std::string_view stem) const
{
    return m_vaultDirectory / meshFileName(stem);
}

// With every loose file present the archive is packed anew from them, so it always reflects
// the loose files of the latest start that had all of them; when it already holds each of them
// as it is, packing would write the same entries again, and it is left alone. A rebuild that
// fails leaves an older archive behind, whose copies may be stale: the loose files are read
// instead.
VollaryMeshVault::ArchiveUse
VollaryMeshVault::rebuildArchiveFromLooseFiles(const std::filesystem::path& archiveURL,
                                               std::optional<ReadArchive>& keptArchive)
{
    for (const std::string& stem : m_spec.bespokeStems) {
        if (!pathExists(looseFileURL(stem))) {
            return ArchiveUse::archiveFirst;
        }
    }
    keptArchive = readArchive(archiveURL);
    if (keptArchive.has_value() && archiveHoldsEveryFile(*keptArchive, looseFileURLs())) {
        return ArchiveUse::keptArchiveFirst;
    }
    keptArchive.reset();
    return packArchive(archiveURL);
}

std::optional<VollaryMeshVault::ReadArchive>
VollaryMeshVault::readArchive(const std::filesystem::path& archiveURL)
{
    try {
        auto bytes = twpak::readArchiveFile(archiveURL);
        if (!bytes) {
            return std::nullopt;
        }
        auto layout = twpak::decodeArchiveLayout(*bytes);
        if (!layout) {
            return std::nullopt;
        }
        return ReadArchive{std::move(*bytes), std::move(*layout)};
    } catch (...) {
        // Like an archive that cannot be read: every mesh then comes from its loose file.
        return std::nullopt;
    }
}

VollaryMeshVault::ArchiveUse VollaryMeshVault::packArchive(const std::filesystem::path& archiveURL)
{
    try {
        m_twpakStreamReceipt = TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak(
            looseFileURLs(), archiveURL, m_device.get());
        return ArchiveUse::archiveFirst;
    } catch (const std::exception&) {
        return ArchiveUse::looseFilesOnly;
    }
}

std::vector<std::filesystem::path> VollaryMeshVault::looseFileURLs() const
{
    std::vector<std::filesystem::path> looseFiles;
    looseFiles.reserve(m_spec.bespokeStems.size());
    for (const std::string& stem : m_spec.bespokeStems) {
        looseFiles.push_back(looseFileURL(stem));
    }
    return looseFiles;
}

VollaryMeshVault::ArchivedCopies
VollaryMeshVault::loadListedStems(const std::optional<ReadArchive>* archive,
                                  const std::shared_ptr<CommandQueue>& commandQueue)
{
    ArchivedCopies copies = ArchivedCopies::allRead;
    for (const std::string& stem : m_spec.bespokeStems) {
        const Grounding grounding = m_spec.centeredOriginStems.contains(stem)
                                        ? Grounding::asAuthored
                                        : Grounding::groundNormalized;
        if (archive != nullptr) {
            const auto archived = archive->has_value()
                                      ? archivedCopy(**archive, meshFileName(stem).string())
                                      : std::nullopt;
            if (!archived) {
                copies = ArchivedCopies::someUnreadable;
            } else if (auto mesh = decodeTWMS(*archived, stem, m_device, commandQueue,
                                              MeshSource::archive, grounding)) {
                m_meshes.insert_or_assign(stem, std::move(mesh));
                ++m_twpakExtractedCount;
                continue;
            }
        }
        const auto loose = vault::readMeshFile(looseFileURL(stem));
        if (!loose) {
            continue;
        }
        if (auto mesh = decodeTWMS(*loose, stem, m_device, commandQueue, MeshSource::looseFile,
                                   grounding)) {
            m_meshes.insert_or_assign(stem, std::move(mesh));
        }
    }
    return copies;
}

void VollaryMeshVault::loadGoldenVaultPerimeter(const std::shared_ptr<CommandQueue>& commandQueue)
{
    const std::filesystem::path candidates[] = {
        platform::Folders::resources() / goldenVaultFolderName,
        std::filesystem::path(goldenVaultFallbackFolder),
    };
    for (const std::filesystem::path& folder : candidates) {
        if (!pathExists(folder)) {
            continue;
        }
        for (const std::string_view stem : goldenVaultPerimeterStems) {
            const auto bytes = vault::readMeshFile(folder / meshFileName(stem));
            if (!bytes) {
                continue;
            }
            if (auto mesh = decodeTWMS(*bytes, std::string(stem), m_device, commandQueue,
                                       MeshSource::looseFile, Grounding::groundNormalized)) {
                m_meshes.insert_or_assign(std::string(stem), std::move(mesh));
            }
        }
        return;
    }
}

std::shared_ptr<const VollaryLoadedMesh>
VollaryMeshVault::decodeTWMS(std::span<const std::uint8_t> data, const std::string& stem,
                             const std::shared_ptr<Device>& device,
                             const std::shared_ptr<CommandQueue>& commandQueue, MeshSource source,
                             Grounding grounding)
{
    const bool fromTWPak = source == MeshSource::archive;
    const bool groundNormalize = grounding == Grounding::groundNormalized;
    if (device == nullptr) {
        return nullptr;
    }
    const auto decoded = TwmsReader::decode(data, groundNormalize ? TwmsPlacement::groundNormalized
                                                                  : TwmsPlacement::authoredOrigin);
    if (!decoded) {
        return nullptr;
    }
    MeshBuffers buffers{
        device->makeBuffer(std::as_bytes(std::span(decoded->vertices))),
        device->makeBuffer(std::as_bytes(std::span(decoded->indices))),
    };
    if (buffers.vertices == nullptr || buffers.indices == nullptr) {
        return nullptr;
    }
    if (commandQueue != nullptr) {
        if (auto devicePrivate = copiedToPrivateStorage(*device, *commandQueue, buffers)) {
            buffers = std::move(*devicePrivate);
        }
    }
    return std::make_shared<const VollaryLoadedMesh>(
        stem, decoded->twmsVersion, decoded->meshletCount, decoded->vertexCount,
        static_cast<std::int64_t>(decoded->indices.size()), std::move(buffers.vertices),
        std::move(buffers.indices), decoded->minBounds, decoded->maxBounds, fromTWPak,
        decoded->centeredOrigin);
}
