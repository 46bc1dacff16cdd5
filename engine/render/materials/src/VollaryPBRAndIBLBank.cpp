/*
 * Builds the material bank. make takes the normal-and-height texture array from the synthesis
 * module, which loads it from the start-up cache or synthesises it, and keeps the synthesis
 * latency. It then asks loadOrBuildHDRI for the environment sky and gives null if any step fails.
 * The sky comes from a PNG in the vault folder, else from the fallback file, else from a
 * procedural formula. Each sky path fills a vector of half-float RGBA values and passes it to
 * makeSkyTexture, which creates the texture and uploads it through a command queue of its own.
 */
#include "engine/render/materials/VollaryPBRAndIBLBank.h"

#include "MaterialSynthesis.h"

#include "platform/core/Folders.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Half.h"
#include "platform/gpu/Texture.h"
#include "platform/image/ImageScaling.h"
#include "platform/image/PNGCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <system_error>
#include <vector>

using namespace platform::gpu;

namespace {

constexpr std::string_view skyImageName = "Sky_TropicalCoveV78.png";
constexpr std::uint32_t imageSkyWidth = 1024;
constexpr std::uint32_t imageSkyHeight = 512;
constexpr std::uint32_t generatedSkyWidth = 256;
constexpr std::uint32_t generatedSkyHeight = 128;

// The build may name a fixed fallback file for the sky; by default it is the one in the
// application's resource folder.
constexpr std::string_view configuredSkyFallback = VOLLARY_SKY_FALLBACK_PATH;

// A non-empty build setting wins over the resource folder; neither path is checked for existence
// here.
std::filesystem::path skyFallbackFile()
{
    if (!configuredSkyFallback.empty()) {
        return std::filesystem::path(configuredSkyFallback);
    }
    return platform::Folders::resources() / skyImageName;
}

// Uploads halves as level 0 with a row stride of width × 8 bytes, which is four channels of two
// bytes. A failure to make the texture, the queue or the upload gives null rather than a partly
// filled texture.
std::shared_ptr<Texture> makeSkyTexture(Device& device, std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint16_t>& halves)
{
    TextureDescriptor descriptor;
    descriptor.pixelFormat = PixelFormat::rgba16Float;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.usage = TextureUsage::shaderRead;
    auto texture = device.makeTexture(descriptor);
    const auto queue = device.makeCommandQueue();
    if (texture == nullptr || queue == nullptr ||
        !queue->upload(*texture, 0, 0, std::as_bytes(std::span(halves)), width * 8)) {
        return nullptr;
    }
    return texture;
}

// An image sky: the image drawn to fill 1024 × 512, each colour channel decoded with gamma
// 2.2 and boosted, strongly where the pixel is bright, so that it lights reflections.
std::shared_ptr<Texture> skyFromImageFile(Device& device, const std::filesystem::path& file)
{
    const auto image = platform::image::readPNG(file);
    if (!image) {
        return nullptr;
    }
    const platform::image::RGBA8Image bitmap =
        platform::image::premultipliedScaledToFill(*image, imageSkyWidth, imageSkyHeight);
    std::vector<std::uint16_t> halves(bitmap.pixels.size());
    for (std::size_t pixel = 0; pixel < bitmap.pixels.size(); pixel += 4) {
        std::array<float, 3> linear{};
        for (std::size_t channel = 0; channel < 3; ++channel) {
            linear[channel] = std::pow(bitmap.pixels[pixel + channel] / 255.0f, 2.2f);
        }
        const float brightest = std::max({linear[0], linear[1], linear[2]});
        // Worked numbers: a byte of 200 gives (200/255)^2.2 ≈ 0.586, below 0.84, so it becomes
        // 0.586 × 1.15 ≈ 0.674. A byte of 250 gives ≈ 0.957, so it becomes 3.2 × 0.957 ≈ 3.06.
        // Linear 0.84 lies between bytes 235 and 236, so a pixel gets the strong boost only when
        // some channel is 236 or more, and then all three channels get it.
        const float boost = brightest > 0.84f ? 3.2f : 1.15f;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            halves[pixel + channel] = halfFromFloat(linear[channel] * boost);
        }
        // Alpha is always written as 1; the image's own alpha only matters through the
        // premultiplied scaling.
        halves[pixel + 3] = halfFromFloat(1.0f);
    }
    return makeSkyTexture(device, imageSkyWidth, imageSkyHeight, halves);
}

// A bright haze falling to a warmer horizon, with a sun glow near (0.32, 0.28).
std::shared_ptr<Texture> generatedSky(Device& device)
{
    std::vector<std::uint16_t> halves(std::size_t{generatedSkyWidth} * generatedSkyHeight * 4);
    for (std::uint32_t row = 0; row < generatedSkyHeight; ++row) {
        // u and v run from exactly 0 at the first row or column to exactly 1 at the last.
        const float v = static_cast<float>(row) / (generatedSkyHeight - 1);
        for (std::uint32_t column = 0; column < generatedSkyWidth; ++column) {
            const float u = static_cast<float>(column) / (generatedSkyWidth - 1);
            const float distance = std::hypot(u - 0.32f, v - 0.28f);
            // Glow is 4.2 at the centre and falls off as a Gaussian. At texel (0, 0) the distance
            // is ≈ 0.425 and glow ≈ 0.0063.
            const float glow = 4.2f * std::exp(-(6.0f * distance) * (6.0f * distance));
            const std::size_t at = (std::size_t{row} * generatedSkyWidth + column) * 4;
            // Red and green fall as v grows while blue rises, so the last row, far from the glow,
            // is close to 0.22, 0.30, 0.74.
            halves[at] = halfFromFloat(0.45f * (1.0f - v) + 0.22f + 1.1f * glow);
            halves[at + 1] = halfFromFloat(0.48f * (1.0f - v) + 0.30f + 0.95f * glow);
            halves[at + 2] = halfFromFloat(0.42f * v + 0.32f + 0.65f * glow);
            halves[at + 3] = halfFromFloat(1.0f);
        }
    }
    return makeSkyTexture(device, generatedSkyWidth, generatedSkyHeight, halves);
}

} // namespace

std::shared_ptr<VollaryPBRAndIBLBank>
VollaryPBRAndIBLBank::make(const std::shared_ptr<Device>& device,
                           const std::shared_ptr<CommandQueue>& commandQueue,
                           const std::filesystem::path& vaultDir)
{
    if (device == nullptr || commandQueue == nullptr) {
        return nullptr;
    }
    auto arrays =
        cachedOrSynthesizedMaterialArrays(*device, *commandQueue, materialSynthesisKernelSource);
    if (!arrays) {
        return nullptr;
    }
    std::shared_ptr<VollaryPBRAndIBLBank> bank(new VollaryPBRAndIBLBank());
    bank->m_normalHeightArray = std::move(arrays->normalHeight);
    bank->m_synthesisLatencyMs = arrays->synthesisLatencyMs;
    // The sky is built after the arrays, so a sky that fails discards arrays already made.
    bank->m_hdriEnvTexture = loadOrBuildHDRI(device, vaultDir);
    if (bank->m_hdriEnvTexture == nullptr) {
        return nullptr;
    }
    return bank;
}

std::shared_ptr<Texture>
VollaryPBRAndIBLBank::loadOrBuildHDRI(const std::shared_ptr<Device>& device,
                                      const std::filesystem::path& vaultDir)
{
    if (device == nullptr) {
        return nullptr;
    }
    // The vault's image takes precedence. A missing file, a folder, or a filesystem error
    // (reported through error, not thrown) moves on to the next candidate, and so does a file that
    // fails to decode or upload.
    for (const std::filesystem::path& candidate : {vaultDir / skyImageName, skyFallbackFile()}) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        if (auto texture = skyFromImageFile(*device, candidate)) {
            return texture;
        }
    }
    // Reached when neither candidate yields a texture; this still gives null if creating or
    // uploading the generated texture fails.
    return generatedSky(*device);
}
