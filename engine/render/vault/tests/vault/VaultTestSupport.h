#pragma once

// A scratch vault folder for the vault's tests, with loose mesh files written into it, and
// the GPU fixture for the tests that need a device.

#include "GPUTestFixture.h"
#include "TwmsTestFiles.h"

#include "engine/render/vault/VollaryVaultSpec.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vault_test {

// A folder under the temporary folder, unique to the test, removed afterwards.
using ScratchFolder = ::TemporaryFolder;

// A folder in the application's resource folder beside the test executable, removed
// afterwards, and the resource folder with it when the test made it.
class ResourceFolderEntry {
public:
    explicit ResourceFolderEntry(const std::string& name);
    ~ResourceFolderEntry();
    ResourceFolderEntry(const ResourceFolderEntry&) = delete;
    ResourceFolderEntry& operator=(const ResourceFolderEntry&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_resources;
    bool m_madeResources;
    std::filesystem::path m_path;
};

// A name no other test run uses, for vault folders looked up in shared places.
std::string uniqueName(std::string_view prefix);

// A spec whose only existing folder is the fallback.
VollaryVaultSpec specIn(const std::filesystem::path& fallbackFolder,
                        std::vector<std::string> stems);

// A box of the given height (so that meshes can be told apart by their bounds).
twms_test::Bytes boxOfHeight(float height);

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);

class VaultTest : public GPUTestFixture {
protected:
    void writeLooseMesh(std::string_view stem, float height);

    ScratchFolder m_scratch;
    std::filesystem::path m_vaultFolder = m_scratch.path() / "vault";
    // The start-up cache of the test's vaults, not the user's.
    ScopedEnvironment m_cacheHomeVariable{"XDG_CACHE_HOME", (m_scratch.path() / "cache").c_str()};
};

} // namespace vault_test
