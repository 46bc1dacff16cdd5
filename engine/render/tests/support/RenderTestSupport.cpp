/*
 * Implements the shared render test helpers: box meshes and a vault over them, colour statistics
 * and PSNR of RGBA8 images, a one-time text replacement in shader source, the choice of the shared
 * start-up cache folder, and the RendererTest fixture. SetUp writes the two box meshes into the
 * scratch vault folder before making the vault that loads them, and TearDown drops the vault
 * before the GPU fixture's own teardown.
 */
#include "RenderTestSupport.h"

#include "engine/render/vault/TwmsPackedMaterial.h"
#include "engine/render/vault/TwmsWriter.h"

#include <array>
#include <cmath>
#include <limits>

namespace render_test {

void writeUnitBox(const std::filesystem::path& folder, const std::string& stem)
{
    std::vector<TwmsVertex> vertices;
    std::vector<TwmsTriangle> triangles;
    // One packed material, made from (0.5, 0, 0), for every vertex.
    const float material = packTwmsMaterial({0.5f, 0, 0});
    // One face per axis and side; u is a unit axis perpendicular to the normal (y for the x faces,
    // x for the others), and v = normal × u completes the face's frame.
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-1.0f, 1.0f}) {
            glm::vec3 normal(0);
            normal[axis] = side;
            const glm::vec3 u = axis == 0 ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
            const glm::vec3 v = glm::cross(normal, u);
            const auto first = static_cast<std::uint32_t>(vertices.size());
            for (const auto& [a, b] :
                 std::array<std::array<float, 2>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}) {
                TwmsVertex vertex;
                // For axis 2, side +1: normal (0, 0, 1), u (1, 0, 0), v (0, 1, 0), so corner (1,
                // 1) lies at (0.5, 0.5, 0.5).
                vertex.position = 0.5f * (normal + a * u + b * v);
                vertex.normal = normal;
                vertex.uv = {a * 0.5f + 0.5f, b * 0.5f + 0.5f};
                vertex.color = {0.8f, 0.8f, 0.8f};
                vertex.packedMaterial = material;
                vertices.push_back(vertex);
            }
            // Two triangles fanned from the first corner; since u × v equals the normal, both wind
            // counterclockwise seen from outside the box.
            triangles.push_back({first, first + 1, first + 2});
            triangles.push_back({first, first + 2, first + 3});
        }
    }
    // Writes the mesh in the version 2 layout as stem + ".twmesh".
    TwmsWriter::write(folder / (stem + ".twmesh"),
                      TwmsWriter::makeLayout(TwmsVersion::version2, vertices, triangles));
}

std::shared_ptr<VollaryMeshVault> makeVault(const std::shared_ptr<platform::gpu::Device>& device,
                                            const std::filesystem::path& folder,
                                            std::vector<std::string> stems)
{
    VollaryVaultSpec spec;
    // The subfolder name includes the scratch folder's own name, so vaults over different folders
    // use different subfolders.
    spec.vaultSubfolderName = "VollaryRenderTestVault-" + folder.filename().string();
    spec.pakFilename = "RenderTest.twpak";
    spec.fallbackAbsoluteVaultPath = folder.string();
    spec.bespokeStems = std::move(stems);
    return std::make_shared<VollaryMeshVault>(device, spec);
}

glm::dvec3 meanColor(const platform::image::RGBA8Image& image, std::uint32_t firstRow,
                     std::uint32_t endRow)
{
    glm::dvec3 sum(0);
    std::uint64_t count = 0;
    for (std::uint32_t y = firstRow; y < endRow; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Four bytes per pixel; the row index is widened to size_t before it is multiplied by
            // the width.
            const std::size_t offset = (std::size_t{y} * image.width + x) * 4;
            sum += glm::dvec3(image.pixels[offset], image.pixels[offset + 1],
                              image.pixels[offset + 2]);
            ++count;
        }
    }
    // An empty row range gives the zero vector rather than dividing by 0.
    return count > 0 ? sum / static_cast<double>(count) : sum;
}

double luminanceDeviation(const platform::image::RGBA8Image& image)
{
    double sum = 0;
    double squares = 0;
    const std::size_t count = std::size_t{image.width} * image.height;
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        // Rec. 709 luma weights over the first three bytes of each pixel.
        const double luminance = 0.2126 * image.pixels[pixel * 4] +
                                 0.7152 * image.pixels[pixel * 4 + 1] +
                                 0.0722 * image.pixels[pixel * 4 + 2];
        sum += luminance;
        squares += luminance * luminance;
    }
    const double mean = sum / static_cast<double>(count);
    // Variance as the mean of squares minus the squared mean, clamped at 0 because rounding can
    // make it slightly negative.
    return std::sqrt(std::max(0.0, squares / static_cast<double>(count) - mean * mean));
}

std::filesystem::path sharedStartupCacheHome()
{
    std::error_code error;
    // /proc/self/exe is the Linux link to this process's executable.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Without it every test compiles for itself, as the application's first start does.
        static const ScratchFolder ofThisProcess;
        return ofThisProcess.path();
    }
    // Beside the executable, so every test process of one build uses the same folder.
    return executable.parent_path() / "render-test-startup-cache";
}

void RendererTest::SetUp()
{
    GPUTestFixture::SetUp();
    // Nothing more is set up when the GPU fixture skipped the test or failed.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Both meshes must exist in the folder before the vault is made, since the vault loads them by
    // stem.
    writeUnitBox(m_vaultFolder.path(), "TestBoard");
    writeUnitBox(m_vaultFolder.path(), "TestCube");
    m_vault = makeVault(m_device, m_vaultFolder.path(), {"TestBoard", "TestCube"});
    ASSERT_NE(m_vault->pbrBank(), nullptr);
    // Both stems must have loaded as meshes, or every test would draw an empty table.
    ASSERT_EQ(m_vault->meshes().size(), 2u);
}

void RendererTest::TearDown()
{
    m_vault.reset();
    GPUTestFixture::TearDown();
}

std::shared_ptr<TestWorld> RendererTest::worldAtTheHorizon()
{
    auto world = std::make_shared<TestWorld>();
    world->setOrbitPitch(0.2f);
    world->setOrbitDistance(20);
    world->convergeCameraImmediately();
    return world;
}

std::string replacedOnce(std::string source, std::string_view from, std::string_view to)
{
    const std::size_t found = source.find(from);
    // A missing `from` fails the calling test but still returns the source unchanged.
    EXPECT_NE(found, std::string::npos) << from;
    if (found != std::string::npos) {
        source.replace(found, from.size(), to);
    }
    return source;
}

double peakSignalToNoiseRatio(const platform::image::RGBA8Image& reference,
                              const platform::image::RGBA8Image& image)
{
    // Images of different sizes, or empty ones, give 0.
    if (reference.width != image.width || reference.height != image.height ||
        reference.pixels.size() != image.pixels.size() || image.pixels.empty()) {
        return 0;
    }
    double squaredErrors = 0;
    for (std::size_t at = 0; at < image.pixels.size(); ++at) {
        // Skips the alpha byte of each pixel.
        if (at % 4 == 3) {
            continue;
        }
        const double error = double(reference.pixels[at]) - double(image.pixels[at]);
        squaredErrors += error * error;
    }
    // Averages over the colour bytes only, three quarters of all bytes.
    const double meanSquaredError = squaredErrors / (double(image.pixels.size()) * 3 / 4);
    if (meanSquaredError == 0) {
        // Equal images give infinity rather than a division by zero inside log10.
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(255.0 * 255.0 / meanSquaredError);
}

} // namespace render_test
