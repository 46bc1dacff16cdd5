#pragma once

// Compiles GLSL source text, embedded in the program, into SPIR-V at run time.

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

} // namespace platform::gpu
