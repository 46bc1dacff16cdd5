#pragma once

// The engine's library of GPU-ready meshes, built once at start from a game's vault spec:
// it finds the vault folder, creates the material and sky bank, rebuilds the packed asset
// archive from the loose mesh files when all of them are present, and loads every listed mesh,
// preferring the archive's verified copy, into device-local buffers. Read-only afterwards.

#include "engine/render/vault/VollaryLoadedMesh.h"
#include "engine/render/vault/VollaryVaultSpec.h"

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakStreamReceiptV1085.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class VollaryPBRAndIBLBank;

namespace platform::gpu {
class CommandQueue;
class Device;
} // namespace platform::gpu

class VollaryMeshVault {
public:
    using MeshMap = std::map<std::string, std::shared_ptr<const VollaryLoadedMesh>, std::less<>>;

    // Loaded after the listed stems when the vault spec asks for them, in this order.
    static constexpr std::array<std::string_view, 3> goldenVaultPerimeterStems = {
        "Landmark_RealAlphaOakTree_V2", "Landmark_RealAlphaPalmTree_V2", "Hero_BeachRock_V2"};

    // Builds the vault synchronously, waiting for every GPU upload of its meshes; it cannot
    // fail. A mesh that is missing or does not decode is absent from meshes(). Without a device
    // nothing can be uploaded, so no mesh is loaded. The material and sky bank is made on a
    // thread of its own meanwhile, which the destructor waits for.
    VollaryMeshVault(std::shared_ptr<platform::gpu::Device> device, VollaryVaultSpec spec);
    ~VollaryMeshVault();
    VollaryMeshVault(const VollaryMeshVault&) = delete;
    VollaryMeshVault& operator=(const VollaryMeshVault&) = delete;

    // The mesh kept under that stem, or none.
    std::shared_ptr<const VollaryLoadedMesh> mesh(std::string_view named) const;

    const std::shared_ptr<platform::gpu::Device>& device() const { return m_device; }
    const VollaryVaultSpec& spec() const { return m_spec; }
    const std::filesystem::path& vaultDirectory() const { return m_vaultDirectory; }
    const MeshMap& meshes() const { return m_meshes; }
    // The receipt of this start's archive rebuild; none when there was no rebuild or it failed.
    const std::optional<TeskTWPakStreamReceiptV1085>& twpakStreamReceipt() const
    {
        return m_twpakStreamReceipt;
    }
    // How many meshes were decoded from the archive.
    std::int64_t twpakExtractedCount() const { return m_twpakExtractedCount; }
    // None when the bank could not be created. Waits for the bank the first time, when it is
    // still being made.
    const std::shared_ptr<VollaryPBRAndIBLBank>& pbrBank() const { return m_pbrBank.get(); }

    // The first that exists of: the application's resource folder + the vault folder name,
    // the vault spec's fallback folder, the working directory + "Resources/" + the vault folder
    // name; the fallback folder when none exists.
    static std::filesystem::path resolveVaultDirectory(const VollaryVaultSpec& spec);

    // One mesh file's bytes decoded and uploaded, or none when the file does not decode or a
    // shared buffer cannot be made. With a command queue the buffers are moved into private
    // storage; when that fails they stay shared.
    enum class MeshSource { looseFile, archive };
    enum class Grounding { asAuthored, groundNormalized };
    static std::shared_ptr<const VollaryLoadedMesh>
    decodeTWMS(std::span<const std::uint8_t> data, const std::string& stem,
               const std::shared_ptr<platform::gpu::Device>& device,
               const std::shared_ptr<platform::gpu::CommandQueue>& commandQueue, MeshSource source,
               Grounding grounding);

    // The packed asset archive as this start read it: its bytes and their layout.
    struct ReadArchive {
        std::vector<std::uint8_t> bytes;
        twpak::ArchiveLayout layout;
    };

private:
    enum class ArchiveUse {
        // The archive's verified copies first, then the loose files.
        archiveFirst,
        // The archive already held every loose file as it is and was left alone; its verified
        // copies first, then the loose files.
        keptArchiveFirst,
        // The archive may hold older copies than the loose files: loose files only.
        looseFilesOnly,
    };
    enum class ArchivedCopies { allRead, someUnreadable };

    // keptArchive holds the archive as read for the check when it is kept, and nothing else.
    ArchiveUse rebuildArchiveFromLooseFiles(const std::filesystem::path& archiveURL,
                                            std::optional<ReadArchive>& keptArchive);
    ArchiveUse packArchive(const std::filesystem::path& archiveURL);
    // None when the file cannot be read or its layout does not decode.
    static std::optional<ReadArchive> readArchive(const std::filesystem::path& archiveURL);
    // The archive's verified copies first, then the loose files; the loose files alone without
    // an archive to use (archive null). An archive that could not be read gives no copy.
    ArchivedCopies
    loadListedStems(const std::optional<ReadArchive>* archive,
                    const std::shared_ptr<platform::gpu::CommandQueue>& commandQueue);
    void loadGoldenVaultPerimeter(const std::shared_ptr<platform::gpu::CommandQueue>& commandQueue);
    std::filesystem::path looseFileURL(std::string_view stem) const;
    // The loose file of every listed stem, in list order.
    std::vector<std::filesystem::path> looseFileURLs() const;

    std::shared_ptr<platform::gpu::Device> m_device;
    VollaryVaultSpec m_spec;
    std::filesystem::path m_vaultDirectory;
    MeshMap m_meshes;
    std::optional<TeskTWPakStreamReceiptV1085> m_twpakStreamReceipt;
    std::int64_t m_twpakExtractedCount = 0;
    // Last, so that it is waited for before the other members go.
    std::shared_future<std::shared_ptr<VollaryPBRAndIBLBank>> m_pbrBank;
};
