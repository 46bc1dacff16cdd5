#pragma once

// The GPU synthesis of the material texture arrays, apart from the bank so that tests can
// run it with another kernel source.

#include "platform/gpu/Forward.h"

#include <memory>
#include <optional>
#include <string_view>

struct MaterialArrays {
    std::shared_ptr<platform::gpu::Texture> albedo;
    std::shared_ptr<platform::gpu::Texture> normal;
    std::shared_ptr<platform::gpu::Texture> occlusionRoughnessMetal;
    double synthesisLatencyMs = 0;
};

// The kernel that fills the arrays, GLSL source compiled at run time.
extern const std::string_view materialSynthesisKernelSource;
inline constexpr std::string_view materialSynthesisKernelName = "cs_forge_vollary_pbr_slices";

// Makes the three arrays, runs the kernel over every texel of every slice, fills the mipmap
// chains and waits. None when any step fails.
std::optional<MaterialArrays> synthesizeMaterialArrays(platform::gpu::Device& device,
                                                       platform::gpu::CommandQueue& commandQueue,
                                                       std::string_view kernelSource);
