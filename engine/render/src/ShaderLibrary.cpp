#include "ShaderLibrary.h"

#include "engine/render/ShaderProgram.h"
#include "engine/render/StoredShaderProgram.h"
#include "engine/render/materials/StartupCache.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"

#include <array>
#include <future>
#include <mutex>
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

StartupCache::Key keyOf(std::string_view source)
{
    return StartupCache::keyOf(
        {StartupCache::bytesOf(programFormat), StartupCache::bytesOf(source)});
}

// The stored program's checked words, or none when nothing usable is stored.
std::optional<EntryPointWords> readStoredProgram(const StartupCache::Key& key)
{
    const auto stored = StartupCache::read(programEntry, key, largestStoredProgram);
    if (!stored) {
        return std::nullopt;
    }
    // The file is the user's: what it holds is checked before the driver sees it.
    return StoredShaderProgram::decode(*stored);
}

// The stored program being read ahead of make, for the source of that key.
struct ProgramReadAhead {
    std::mutex mutex;
    std::optional<StartupCache::Key> key;
    std::future<std::optional<EntryPointWords>> program;
};

ProgramReadAhead& programReadAhead()
{
    static ProgramReadAhead readAhead;
    return readAhead;
}

// The stored program for key: the one read ahead for it, waited for, or read now.
std::optional<EntryPointWords> storedProgram(const StartupCache::Key& key)
{
    ProgramReadAhead& readAhead = programReadAhead();
    std::future<std::optional<EntryPointWords>> readingAhead;
    {
        const std::lock_guard lock(readAhead.mutex);
        if (readAhead.key == key) {
            readingAhead = std::move(readAhead.program);
            readAhead.key.reset();
        }
    }
    return readingAhead.valid() ? readingAhead.get() : readStoredProgram(key);
}

} // namespace

void ShaderLibrary::readStoredProgramAhead(std::string_view source)
{
    const StartupCache::Key key = keyOf(source);
    ProgramReadAhead& readAhead = programReadAhead();
    // Started outside the lock, and a read this replaces is waited for outside it too.
    auto program = std::async(std::launch::async, [key] { return readStoredProgram(key); });
    std::future<std::optional<EntryPointWords>> replaced;
    {
        const std::lock_guard lock(readAhead.mutex);
        readAhead.key = key;
        replaced = std::exchange(readAhead.program, std::move(program));
    }
}

std::optional<ShaderLibrary> ShaderLibrary::make(platform::gpu::Device& device,
                                                 std::string_view source)
{
    // The compiled program is kept from one start to the next; the source stays the truth, and
    // a stored program the device refuses is compiled again.
    const StartupCache::Key key = keyOf(source);
    if (const auto programs = storedProgram(key)) {
        if (auto library = withModules(device, *programs)) {
            return library;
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
