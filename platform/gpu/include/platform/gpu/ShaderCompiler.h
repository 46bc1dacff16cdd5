#pragma once

// Compiles GLSL source text, embedded in the program, into SPIR-V at run time, and checks SPIR-V
// that comes from elsewhere before a driver is given it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

enum class ShaderStage {
    vertex,
    fragment,
    compute,
};

// A preprocessor definition, so that one source text can hold several entry stages.
struct ShaderMacro {
    std::string name;
    std::string value;
};

struct SpirvCompilation {
    std::vector<std::uint32_t> words; // empty when the compilation failed
    std::string diagnostics;          // the compiler's errors and warnings

    bool succeeded() const { return !words.empty(); }
};

// Compiles for Vulkan 1.3 with the entry point `main`.
SpirvCompilation compileGLSL(std::string_view source, ShaderStage stage,
                             std::string_view sourceName, std::span<const ShaderMacro> macros = {});

// Whether the words are a valid SPIR-V module for Vulkan 1.3. A driver may do anything with a
// module that is not, so words that were read from a file (an earlier start's compilation) are
// checked before a shader module is made of them.
bool isValidSpirv(std::span<const std::uint32_t> words);

// The names of the module's entry points for the stage, in the order it declares them; a
// malformed instruction stream ends the scan, so any words may be given.
std::vector<std::string> spirvEntryPoints(std::span<const std::uint32_t> words, ShaderStage stage);

} // namespace platform::gpu
