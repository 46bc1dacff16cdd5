#include "VaultTestSupport.h"

#include "engine/render/vault/VollaryMeshVault.h"

using namespace vault_test;

namespace {

// Runs the test in another working directory and comes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& folder)
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_previous); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path m_previous;
};

} // namespace

TEST(VaultFolder, TakesTheFirstCandidateThatExists)
{
    const ScratchFolder scratch;
    VollaryVaultSpec vaultSpec = specIn(scratch.path() / "fallback", {});
    const std::filesystem::path workingResources =
        scratch.path() / "Resources" / vaultSpec.vaultSubfolderName;
    const WorkingDirectory workingDirectory(scratch.path());

    // None exists: the fallback, even though it does not exist either.
    EXPECT_EQ(VollaryMeshVault::resolveVaultDirectory(vaultSpec), scratch.path() / "fallback");

    std::filesystem::create_directories(workingResources);
    EXPECT_EQ(VollaryMeshVault::resolveVaultDirectory(vaultSpec),
              std::filesystem::current_path() / "Resources" / vaultSpec.vaultSubfolderName);

    // A file counts as well as a folder.
    twms_test::writeFile(scratch.path() / "fallback", twms_test::Bytes{1});
    EXPECT_EQ(VollaryMeshVault::resolveVaultDirectory(vaultSpec), scratch.path() / "fallback");

    const ResourceFolderEntry bundle(vaultSpec.vaultSubfolderName);
    EXPECT_EQ(VollaryMeshVault::resolveVaultDirectory(vaultSpec), bundle.path());
}

TEST(VaultFolder, TheVaultCreatesTheFallbackFolderWhenNoCandidateExists)
{
    const ScratchFolder scratch;
    const std::filesystem::path fallback = scratch.path() / "nested" / "vault";
    // Without a device nothing is uploaded, but the folder and the archive are made.
    const VollaryMeshVault vault(nullptr, specIn(fallback, {}));
    EXPECT_EQ(vault.vaultDirectory(), fallback);
    EXPECT_TRUE(std::filesystem::is_directory(fallback));
    EXPECT_TRUE(std::filesystem::exists(fallback / "test_vault.twpak"));
    EXPECT_EQ(vault.pbrBank(), nullptr);
}
