#pragma once

// The material and sky bank: the texture array of the four procedural materials (the
// tangent-space normal's x and y and the height, from which the lit stage derives the rest of
// the surface), synthesised on the GPU by a compute kernel once per kernel and device (later
// starts load it from the start-up cache), and the sky environment texture that the lit passes
// reflect.

#include "platform/gpu/Forward.h"

#include <cstdint>
#include <filesystem>
#include <memory>

class VollaryPBRAndIBLBank {
public:
    static constexpr std::uint32_t materialSliceCount = 4;
    static constexpr std::uint32_t materialTextureSize = 512;

    // Builds every texture, waiting for the GPU. None when the material array cannot be
    // made: a texture, the kernel's compilation or pipeline, or the command buffer fails; or
    // when not even the generated sky texture can be made.
    static std::shared_ptr<VollaryPBRAndIBLBank>
    make(const std::shared_ptr<platform::gpu::Device>& device,
         const std::shared_ptr<platform::gpu::CommandQueue>& commandQueue,
         const std::filesystem::path& vaultDir);

    // The sky from "Sky_TropicalCoveV78.png" in the vault folder, else from the build's
    // fallback file, else generated: 16-bit float RGBA, 1024 × 512 from an image, 256 × 128
    // generated. None only when no texture can be made at all.
    static std::shared_ptr<platform::gpu::Texture>
    loadOrBuildHDRI(const std::shared_ptr<platform::gpu::Device>& device,
                    const std::filesystem::path& vaultDir);

    // The normal's x and y (packed as n × 0.5 + 0.5), the height, and 1.
    const std::shared_ptr<platform::gpu::Texture>& normalHeightArray() const
    {
        return m_normalHeightArray;
    }
    const std::shared_ptr<platform::gpu::Texture>& hdriEnvTexture() const
    {
        return m_hdriEnvTexture;
    }
    // From the start of the kernel's compilation to the completion of the synthesis, or the
    // time the array took to load from the start-up cache.
    double synthesisLatencyMs() const { return m_synthesisLatencyMs; }

private:
    VollaryPBRAndIBLBank() = default;

    std::shared_ptr<platform::gpu::Texture> m_normalHeightArray;
    std::shared_ptr<platform::gpu::Texture> m_hdriEnvTexture;
    double m_synthesisLatencyMs = 0;
};
