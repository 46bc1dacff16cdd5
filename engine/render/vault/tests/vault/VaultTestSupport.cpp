/*
 * Helpers for the vault tests: unique names for folders looked up in shared places, a temporary
 * entry in the resource folder, a spec whose only existing folder is the fallback, and loose box
 * meshes whose height tells them apart.
 */
#include "VaultTestSupport.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/Folders.h"

#include <atomic>
#include <unistd.h>

namespace vault_test {

std::string uniqueName(std::string_view prefix)
{
    // The counter keeps names apart within one process and the process id across processes; the
    // test name only makes the folder readable.
    static std::atomic<int> counter = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + (test != nullptr ? test->name() : "none");
}

ResourceFolderEntry::ResourceFolderEntry(const std::string& name)
    : m_resources(platform::Folders::resources())
    , m_madeResources(!std::filesystem::exists(m_resources))
    , m_path(m_resources / name)
{
    std::filesystem::create_directories(m_path);
}

ResourceFolderEntry::~ResourceFolderEntry()
{
    std::error_code ignored;
    // Errors are collected instead of thrown, so cleanup never throws from a destructor; remove,
    // unlike remove_all, leaves a resource folder that still has other contents.
    std::filesystem::remove_all(m_path, ignored);
    if (m_madeResources) {
        std::filesystem::remove(m_resources, ignored);
    }
}

VollaryVaultSpec specIn(const std::filesystem::path& fallbackFolder, std::vector<std::string> stems)
{
    // The unique subfolder name matches no real folder in the working directory or the resources,
    // so resolution falls through to the fallback path.
    return VollaryVaultSpec{
        .vaultSubfolderName = uniqueName("NoSuchVault"),
        .pakFilename = "test_vault.twpak",
        .fallbackAbsoluteVaultPath = fallbackFolder.string(),
        .bespokeStems = std::move(stems),
        .centeredOriginStems = {},
        .includeGoldenVaultPerimeterTrees = false,
    };
}

twms_test::Bytes boxOfHeight(float height)
{
    // The box's lowest y is 0, so its maxBounds().y equals the height given, which is what
    // expectMeshes compares.
    return twms_test::boxFile(TwmsVersion::version2, {-1, 0, -1}, {1, height, 1});
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    return platform::readFile(path);
}

void VaultTest::writeLooseMesh(std::string_view stem, float height)
{
    twms_test::writeFile(m_vaultFolder / (std::string(stem) + ".twmesh"), boxOfHeight(height));
}

} // namespace vault_test
