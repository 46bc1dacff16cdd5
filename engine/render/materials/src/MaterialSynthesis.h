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

// The arrays the kernel makes on this device, from the start-up cache when it holds them for
// this kernel source and device, else synthesised and then stored there (a failure to store
// is ignored). synthesisLatencyMs is then the time the arrays took to load or to make.
std::optional<MaterialArrays>
cachedOrSynthesizedMaterialArrays(platform::gpu::Device& device,
                                  platform::gpu::CommandQueue& commandQueue,
                                  std::string_view kernelSource);

// One empty material array: every slice and its full mipmap chain.
std::shared_ptr<platform::gpu::Texture> makeMaterialArray(platform::gpu::Device& device);
