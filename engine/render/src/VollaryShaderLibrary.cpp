/*
 * Builds a map from entry-point name to GPU shader module by compiling the same GLSL source once
 * per entry point listed in VollaryShaderProgram::entryPoints. Each pass defines
 * VOLLARY_ENTRY_<name> as 1 so the source can choose that entry point's code. Construction is
 * all-or-nothing: make returns no library if any compile or module creation fails. Lookups
 * afterwards go through function by name.
 */
#include "VollaryShaderLibrary.h"

#include "engine/render/VollaryShaderProgram.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"

#include <array>
#include <string>

std::optional<VollaryShaderLibrary> VollaryShaderLibrary::make(platform::gpu::Device& device,
                                                               std::string_view source)
{
    VollaryShaderLibrary library;
    // A failure at any entry point returns std::nullopt, and modules already made are dropped with
    // the local library.
    for (const VollaryShaderEntryPoint& entryPoint : VollaryShaderProgram::entryPoints) {
        const std::array<platform::gpu::ShaderMacro, 1> macros{
            {{"VOLLARY_ENTRY_" + std::string(entryPoint.name), "1"}}};
        const platform::gpu::SpirvCompilation compilation =
            platform::gpu::compileGLSL(source, entryPoint.stage, entryPoint.name, macros);
        if (!compilation.succeeded()) {
            return std::nullopt;
        }
        auto module = device.makeShaderModule(compilation.words, entryPoint.stage);
        // A module is kept only if it exposes an entry named "main", whatever name the entry point
        // has in the table.
        if (module == nullptr || !module->hasEntryPoint("main")) {
            return std::nullopt;
        }
        // emplace does not overwrite, so if two entry points had the same name the first module
        // would be kept.
        library.m_functions.emplace(std::string(entryPoint.name), std::move(module));
    }
    return library;
}

std::shared_ptr<platform::gpu::ShaderModule>
VollaryShaderLibrary::function(std::string_view named) const
{
    const auto found = m_functions.find(named);
    // An unknown name gives a null pointer rather than an error, so callers must check the result.
    return found != m_functions.end() ? found->second : nullptr;
}
