#pragma once

// The GPU synthesis of the material texture array, apart from the bank so that tests can run
// it with another kernel source.

#include "platform/gpu/Forward.h"

#include <memory>
#include <optional>
#include <string_view>

struct MaterialArrays {
    // The tangent-space normal's x and y (packed as n × 0.5 + 0.5), the height, and 1.
    std::shared_ptr<platform::gpu::Texture> normalHeight;
    double synthesisLatencyMs = 0;
};

// The kernel that fills the array, GLSL source compiled at run time
// (shaders/MaterialSynthesis.glsl with shaders/MaterialSurface.glsl spliced in).
extern const std::string_view materialSynthesisKernelSource;
inline constexpr std::string_view materialSynthesisKernelName = "cs_forge_vollary_pbr_slices";

// Makes the array, runs the kernel over every texel of every slice, fills the mipmap chain and
// waits. None when any step fails.
std::optional<MaterialArrays> synthesizeMaterialArrays(platform::gpu::Device& device,
                                                       platform::gpu::CommandQueue& commandQueue,
                                                       std::string_view kernelSource);

// The array the kernel makes on this device, from the start-up cache when it holds it for this
// kernel source and device, else synthesised and then stored there (a failure to store is
// ignored). synthesisLatencyMs is then the time the array took to load or to make.
std::optional<MaterialArrays>
cachedOrSynthesizedMaterialArrays(platform::gpu::Device& device,
                                  platform::gpu::CommandQueue& commandQueue,
                                  std::string_view kernelSource);

// One empty material array: every slice and its full mipmap chain.
std::shared_ptr<platform::gpu::Texture> makeMaterialArray(platform::gpu::Device& device);
