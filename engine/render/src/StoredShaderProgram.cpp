/*
 * Stores a compiled program as, for each entry point in order, a 32-bit word count and then that
 * many SPIR-V words, in the host's byte order. encode writes that layout. decode splits it back
 * out, and then each part must be valid SPIR-V with a `main` entry point of its entry point's
 * stage.
 */
#include "engine/render/StoredShaderProgram.h"

#include "engine/render/ShaderProgram.h"

#include "platform/gpu/ShaderCompiler.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace StoredShaderProgram {

namespace {

// The words of every entry point, or none when the bytes do not hold exactly one non-empty
// program for each.
std::optional<EntryPointWords> split(std::span<const std::byte> bytes)
{
    EntryPointWords programs;
    std::size_t offset = 0;
    for (std::size_t entry = 0; entry < ShaderProgram::entryPoints.size(); ++entry) {
        std::uint32_t count = 0;
        // Offset only grows after a check, so it never passes the size and this subtraction cannot
        // wrap.
        if (bytes.size() - offset < sizeof count) {
            return std::nullopt;
        }
        std::memcpy(&count, bytes.data() + offset, sizeof count);
        offset += sizeof count;
        // Dividing the bytes left, rather than multiplying the count, keeps a huge stored count
        // from overflowing: 8 bytes left and a count of 3 fail, since 8 / 4 is 2.
        if (count == 0 || (bytes.size() - offset) / sizeof(std::uint32_t) < count) {
            return std::nullopt;
        }
        std::vector<std::uint32_t>& words = programs.emplace_back(count);
        std::memcpy(words.data(), bytes.data() + offset, std::size_t{count} * sizeof count);
        offset += std::size_t{count} * sizeof count;
    }
    // Trailing bytes reject everything: two entry points of 5 and 3 words take 4 + 20 + 4 + 12 =
    // 40 bytes, so 41 fail.
    if (offset != bytes.size()) {
        return std::nullopt;
    }
    return programs;
}

bool isModuleOf(const std::vector<std::uint32_t>& words, const ShaderEntryPoint& entryPoint)
{
    if (!platform::gpu::isValidSpirv(words)) {
        return false;
    }
    const std::vector<std::string> names = platform::gpu::spirvEntryPoints(words, entryPoint.stage);
    return std::find(names.begin(), names.end(), "main") != names.end();
}

} // namespace

std::vector<std::byte> encode(const EntryPointWords& programs)
{
    std::vector<std::byte> bytes;
    for (const std::vector<std::uint32_t>& words : programs) {
        // Written as 32 bits to match what split reads.
        const auto count = static_cast<std::uint32_t>(words.size());
        const auto* first = reinterpret_cast<const std::byte*>(&count);
        bytes.insert(bytes.end(), first, first + sizeof count);
        const auto wordBytes = std::as_bytes(std::span(words));
        bytes.insert(bytes.end(), wordBytes.begin(), wordBytes.end());
    }
    return bytes;
}

std::optional<EntryPointWords> decode(std::span<const std::byte> bytes)
{
    std::optional<EntryPointWords> programs = split(bytes);
    if (!programs) {
        return std::nullopt;
    }
    for (std::size_t entry = 0; entry < programs->size(); ++entry) {
        if (!isModuleOf((*programs)[entry], ShaderProgram::entryPoints[entry])) {
            return std::nullopt;
        }
    }
    return programs;
}

} // namespace StoredShaderProgram
