#pragma once

// What the renderer's GPU tests share: the validating device of the GPU fixture, a scratch
// vault folder with box meshes for the test world's stems, the test world itself, and the
// colour statistics of rendered images.

#include "GPUTestFixture.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/image/RGBA8Image.h"

#include "TestWorld.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <filesystem>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render_test {

// A folder under the temporary folder, unique to the test, removed afterwards.
using ScratchFolder = ::TemporaryFolder;

// Writes a unit box (from -0.5 to 0.5 on every axis) as stem + ".twmesh" into folder.
void writeUnitBox(const std::filesystem::path& folder, const std::string& stem);

// A vault in folder that loads the given stems.
std::shared_ptr<VollaryMeshVault> makeVault(const std::shared_ptr<platform::gpu::Device>& device,
                                            const std::filesystem::path& folder,
                                            std::vector<std::string> stems);

// The mean colour (0 to 255 per channel) of the rows from firstRow up to endRow.
glm::dvec3 meanColor(const platform::image::RGBA8Image& image, std::uint32_t firstRow,
                     std::uint32_t endRow);

// The standard deviation of the pixels' luminance over the whole image.
double luminanceDeviation(const platform::image::RGBA8Image& image);

// source with the first occurrence of from replaced by to; a failure of the calling test when
// source does not hold from.
std::string replacedOnce(std::string source, std::string_view from, std::string_view to);

// The peak signal-to-noise ratio in dB of the colour channels of two images of one size
// (infinite when they are equal, 0 when their sizes differ).
double peakSignalToNoiseRatio(const platform::image::RGBA8Image& reference,
                              const platform::image::RGBA8Image& image);

// The start-up cache that the render test processes of one build share, beside their
// executable: compiling the program in every process costs more than most tests' frames, and a
// kept program is what every start of the application after its first one loads.
std::filesystem::path sharedStartupCacheHome();

class RendererTest : public GPUTestFixture {
protected:
    void SetUp() override;
    // Releases the vault before the device is checked for objects that outlived it.
    void TearDown() override;

    // The test world looking across the table at a low pitch, so that the horizon shows.
    static std::shared_ptr<TestWorld> worldAtTheHorizon();

    // For a test of the start-up cache itself: from here on the test's renderers use a cache
    // of its own, m_cacheHome, that no other test writes.
    void useOwnStartupCache() { m_cacheHomeVariable.set(m_cacheHome.path().c_str()); }

    // The start-up cache of the vault and the renderers of a test, never the user's.
    ScratchFolder m_cacheHome;
    ScopedEnvironment m_cacheHomeVariable{"XDG_CACHE_HOME", sharedStartupCacheHome().c_str()};
    ScratchFolder m_vaultFolder;
    std::shared_ptr<VollaryMeshVault> m_vault;
};

} // namespace render_test
