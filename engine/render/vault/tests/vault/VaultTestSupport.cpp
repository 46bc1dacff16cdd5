#include "VaultTestSupport.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/Folders.h"

#include <atomic>
#include <unistd.h>

namespace vault_test {

std::string uniqueName(std::string_view prefix)
{
    static std::atomic<int> counter = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + (test != nullptr ? test->name() : "none");
}

ResourceFolderEntry::ResourceFolderEntry(const std::string& name)
    : resources_(platform::Folders::resources())
    , madeResources_(!std::filesystem::exists(resources_))
    , path_(resources_ / name)
{
    std::filesystem::create_directories(path_);
}

ResourceFolderEntry::~ResourceFolderEntry()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (madeResources_) {
        std::filesystem::remove(resources_, ignored);
    }
}

VollaryVaultSpec specIn(const std::filesystem::path& fallbackFolder, std::vector<std::string> stems)
{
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
    return twms_test::boxFile(TwmsVersion::version2, {-1, 0, -1}, {1, height, 1});
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    return platform::readFile(path);
}

void VaultTest::writeLooseMesh(std::string_view stem, float height)
{
    twms_test::writeFile(vaultFolder / (std::string(stem) + ".twmesh"), boxOfHeight(height));
}

} // namespace vault_test
