#include "ShaderLibrary.h"

#include "engine/render/ShaderProgram.h"
#include "engine/render/StoredShaderProgram.h"
#include "engine/render/materials/StartupCache.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr std::string_view programEntry = "shader-program";
// Bumped whenever the stored layout or the way entry points are compiled changes.
constexpr std::string_view programFormat = "SPIR-V per entry point, format 1";
constexpr std::uint64_t largestStoredProgram = std::uint64_t{64} << 20;

using StoredShaderProgram::EntryPointWords;

std::optional<EntryPointWords> compiledPrograms(std::string_view source)
{
    EntryPointWords programs;
    for (const ShaderEntryPoint& entryPoint : ShaderProgram::entryPoints) {
        const std::array<platform::gpu::ShaderMacro, 1> macros{
            {{"VOLLARY_ENTRY_" + std::string(entryPoint.name), "1"}}};
        platform::gpu::SpirvCompilation compilation =
            platform::gpu::compileGLSL(source, entryPoint.stage, entryPoint.name, macros);
        if (!compilation.succeeded()) {
            return std::nullopt;
        }
        programs.push_back(std::move(compilation.words));
    }
    return programs;
}

} // namespace

std::optional<ShaderLibrary> ShaderLibrary::make(platform::gpu::Device& device,
                                                 std::string_view source)
{
    // The compiled program is kept from one start to the next; the source stays the truth, and
    // a stored program the device refuses is compiled again.
    const StartupCache::Key key =
        StartupCache::keyOf({StartupCache::bytesOf(programFormat), StartupCache::bytesOf(source)});
    if (const auto stored = StartupCache::read(programEntry, key, largestStoredProgram)) {
        // The file is the user's: what it holds is checked before the driver sees it.
        if (const auto programs = StoredShaderProgram::decode(*stored)) {
            if (auto library = withModules(device, *programs)) {
                return library;
            }
        }
    }
    const auto programs = compiledPrograms(source);
    if (!programs) {
        return std::nullopt;
    }
    StartupCache::write(programEntry, key, StoredShaderProgram::encode(*programs));
    return withModules(device, *programs);
}

std::optional<ShaderLibrary>
ShaderLibrary::withModules(platform::gpu::Device& device,
                           const std::vector<std::vector<std::uint32_t>>& programs)
{
    ShaderLibrary library;
    for (std::size_t entry = 0; entry < programs.size(); ++entry) {
        const ShaderEntryPoint& entryPoint = ShaderProgram::entryPoints[entry];
        auto module = device.makeShaderModule(programs[entry], entryPoint.stage);
        if (module == nullptr || !module->hasEntryPoint("main")) {
            return std::nullopt;
        }
        library.m_functions.emplace(std::string(entryPoint.name), std::move(module));
    }
    return library;
}

std::shared_ptr<platform::gpu::ShaderModule> ShaderLibrary::function(std::string_view named) const
{
    const auto found = m_functions.find(named);
    return found != m_functions.end() ? found->second : nullptr;
}
