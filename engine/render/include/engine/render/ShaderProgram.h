#pragma once

// The tabletop's shader program: one GLSL 4.50 source text (shaders/VollaryProgram.glsl with
// the material surface functions of materials/shaders/MaterialSurface.glsl spliced in,
// embedded in the program at build time) compiled when the renderer is created (or taken,
// compiled, from the start-up cache of an earlier start with the same text), that declares
// the records shared with the CPU, the helper functions and twenty-three entry points: the ten
// of the frame's stages, the position-only vertex stages of the depth pre-pass, the lit stage
// reduced to each axis's projection of the material and to the terrain's, the five lit stages
// again for frames with more point lights than they shade without a loop, and the bloom and
// composite stages without the light shafts and the lens blur. Each entry point is compiled on its
// own: the source is compiled once per entry point with VOLLARY_ENTRY_<name> defined, which
// selects that entry point's block as `main`.
//
// Every resource lives in descriptor set 0; the binding numbers are fixed here for the
// renderer and the source alike.

#include "platform/gpu/ShaderCompiler.h"

#include <array>
#include <cstdint>
#include <string_view>

struct ShaderEntryPoint {
    std::string_view name;
    platform::gpu::ShaderStage stage;
};

namespace ShaderProgram {

inline constexpr std::array<ShaderEntryPoint, 23> entryPoints{{
    {"vs_vollary_shadow", platform::gpu::ShaderStage::vertex},
    {"vs_vollary_depth_terrain", platform::gpu::ShaderStage::vertex},
    {"vs_vollary_depth_instanced", platform::gpu::ShaderStage::vertex},
    {"vs_fullscreen_post", platform::gpu::ShaderStage::vertex},
    {"fs_vollary_sky_hdr", platform::gpu::ShaderStage::fragment},
    {"vs_vollary_terrain", platform::gpu::ShaderStage::vertex},
    {"vs_vollary_instanced", platform::gpu::ShaderStage::vertex},
    {"fs_vollary_pbr_hdr", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_along_x", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_along_y", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_along_z", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_many_lights", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_along_x_many_lights", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_along_y_many_lights", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_pbr_hdr_along_z_many_lights", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_terrain_hdr", platform::gpu::ShaderStage::fragment},
    {"fs_vollary_terrain_hdr_many_lights", platform::gpu::ShaderStage::fragment},
    {"vs_vollary_water", platform::gpu::ShaderStage::vertex},
    {"fs_vollary_water_hdr", platform::gpu::ShaderStage::fragment},
    {"fs_extract_bloom_and_godrays", platform::gpu::ShaderStage::fragment},
    {"fs_cinema_dof_bloom_composite", platform::gpu::ShaderStage::fragment},
    {"fs_extract_bloom", platform::gpu::ShaderStage::fragment},
    {"fs_cinema_bloom_composite", platform::gpu::ShaderStage::fragment},
}};

// Binding numbers of descriptor set 0.
inline constexpr std::uint32_t vertexBufferBinding = 0;     // vertex records
inline constexpr std::uint32_t uniformBufferBinding = 1;    // VollaryGlobalUniforms
inline constexpr std::uint32_t instanceBufferBinding = 2;   // VollaryInstanceGPU records
inline constexpr std::uint32_t pointLightBufferBinding = 3; // VollaryPointLightGPU records
// Texture slot n of an entry point is at binding firstTextureBinding + n (slots 0 to 5).
inline constexpr std::uint32_t firstTextureBinding = 4;
// Sampler slot n of an entry point is at binding firstSamplerBinding + n (slots 0 to 2).
inline constexpr std::uint32_t firstSamplerBinding = 10;

constexpr std::uint32_t textureBinding(std::uint32_t slot)
{
    return firstTextureBinding + slot;
}

constexpr std::uint32_t samplerBinding(std::uint32_t slot)
{
    return firstSamplerBinding + slot;
}

// The program's source text.
std::string_view source();

} // namespace ShaderProgram
