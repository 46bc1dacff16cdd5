/*
 * Compiles GLSL to SPIR-V through shaderc, checks SPIR-V with SPIRV-Tools, and lists a module's
 * entry points for one stage by walking its raw instructions. compileGLSL shares one compiler
 * across the process but makes fresh options and a fresh result for each call, so the diagnostics
 * and words of separate compilations never mix. A failed compilation shows up as an empty word
 * vector, with any compiler messages in diagnostics. spirvEntryPoints does no validation of its
 * own and stops at the first malformed instruction, so on a broken module it reports only the
 * entry points found before that point.
 */
#include "platform/gpu/ShaderCompiler.h"

#include "VulkanFormats.h"

#include <cstring>
#include <memory>
#include <shaderc/shaderc.h>
#include <spirv-tools/libspirv.hpp>

namespace platform::gpu {

namespace {

// One compiler for the process: compilations on it may run on several threads at once.
shaderc_compiler_t sharedCompiler()
{
    // A function-local static is initialised once even when several threads call this first, and
    // is released at program exit; it may hold null if shaderc cannot start, which compileGLSL
    // checks.
    static const std::unique_ptr<shaderc_compiler, decltype(&shaderc_compiler_release)> compiler(
        shaderc_compiler_initialize(), &shaderc_compiler_release);
    return compiler.get();
}

// Maps each of the three stages to the shaderc kind that tells the compiler which stage the source
// is for.
constexpr Translation<ShaderStage, shaderc_shader_kind, 3> shaderKind{
    {{ShaderStage::vertex, shaderc_vertex_shader},
     {ShaderStage::fragment, shaderc_fragment_shader},
     {ShaderStage::compute, shaderc_compute_shader}},
    shaderc_compute_shader};

// Instructions begin right after the module header, which is this many words long.
constexpr std::uint32_t spirvHeaderWords = 5;
constexpr std::uint32_t entryPointOpcode = 15;

// SPIR-V's execution models of the stages.
constexpr Translation<ShaderStage, std::uint32_t, 3> executionModel{
    {{ShaderStage::vertex, 0}, {ShaderStage::fragment, 4}, {ShaderStage::compute, 5}}, 5};

} // namespace

SpirvCompilation compileGLSL(std::string_view source, ShaderStage stage,
                             std::string_view sourceName, std::span<const ShaderMacro> macros)
{
    SpirvCompilation compilation;
    const shaderc_compiler_t compiler = sharedCompiler();
    const std::unique_ptr<shaderc_compile_options, decltype(&shaderc_compile_options_release)>
        options(shaderc_compile_options_initialize(), &shaderc_compile_options_release);
    // Either a missing compiler or missing options ends the compilation with no words and a
    // message in diagnostics.
    if (compiler == nullptr || options == nullptr) {
        compilation.diagnostics = "the shader compiler could not be started";
        return compilation;
    }
    shaderc_compile_options_set_source_language(options.get(), shaderc_source_language_glsl);
    // Output targets the Vulkan 1.3 environment and SPIR-V 1.6, with optimisation for performance.
    shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_3);
    shaderc_compile_options_set_target_spirv(options.get(), shaderc_spirv_version_1_6);
    shaderc_compile_options_set_optimization_level(options.get(),
                                                   shaderc_optimization_level_performance);
    for (const ShaderMacro& macro : macros) {
        // Names and values are passed with explicit lengths, so they need no terminating null.
        shaderc_compile_options_add_macro_definition(options.get(), macro.name.data(),
                                                     macro.name.size(), macro.value.data(),
                                                     macro.value.size());
    }

    // A string_view need not end in a null, but shaderc needs a C string for the source name, so
    // it is copied.
    const std::string name(sourceName);
    // The entry point the compiler looks for in the source is main.
    const std::unique_ptr<shaderc_compilation_result, decltype(&shaderc_result_release)> result(
        shaderc_compile_into_spv(compiler, source.data(), source.size(), shaderKind(stage),
                                 name.c_str(), "main", options.get()),
        &shaderc_result_release);
    if (result == nullptr) {
        compilation.diagnostics = "the shader compiler ran out of memory";
        return compilation;
    }
    const char* messages = shaderc_result_get_error_message(result.get());
    // Messages are kept even when compilation succeeds, where they may hold warnings.
    compilation.diagnostics = messages != nullptr ? messages : "";
    if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        return compilation;
    }
    const std::size_t length = shaderc_result_get_length(result.get());
    // Output must be a whole number of 32-bit words: 1024 bytes become 256 words, while a
    // 1022-byte or empty result leaves words empty.
    if (length == 0 || length % sizeof(std::uint32_t) != 0) {
        return compilation;
    }
    compilation.words.resize(length / sizeof(std::uint32_t));
    // Copying bytes into the word vector avoids reading the result's byte buffer through a
    // misaligned word pointer.
    std::memcpy(compilation.words.data(), shaderc_result_get_bytes(result.get()), length);
    return compilation;
}

bool isValidSpirv(std::span<const std::uint32_t> words)
{
    // Its messages would only go to the console.
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
    // Validation results come only from the returned bool; every message is dropped.
    tools.SetMessageConsumer(
        [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    // An empty span is rejected without calling the validator.
    return !words.empty() && tools.Validate(words.data(), words.size());
}

std::vector<std::string> spirvEntryPoints(std::span<const std::uint32_t> words, ShaderStage stage)
{
    std::vector<std::string> names;
    std::size_t position = spirvHeaderWords;
    while (position < words.size()) {
        // An instruction's first word packs its length in words in the high 16 bits and its opcode
        // in the low 16 bits: 0x0004000F gives a length of 4 and an opcode of 15.
        const std::uint32_t wordCount = words[position] >> 16;
        const std::uint32_t opcode = words[position] & 0xffffu;
        // A zero length would loop forever on the same word, and a length past the end would read
        // beyond the span, so either ends the walk.
        if (wordCount == 0 || wordCount > words.size() - position) {
            break;
        }
        // In an entry-point instruction the execution model comes right after the first word, then
        // one more word, then the name; fewer than four words leaves no room for a name.
        if (opcode == entryPointOpcode && wordCount >= 4 &&
            words[position + 1] == executionModel(stage)) {
            std::string name;
            for (std::size_t word = position + 3; word < position + wordCount; ++word) {
                bool terminated = false;
                for (int byte = 0; byte < 4; ++byte) {
                    // Byte 0 is the lowest-order byte of each word, so a word holding m, a, i, n
                    // from low to high byte adds them in that order.
                    const char character = static_cast<char>((words[word] >> (8 * byte)) & 0xffu);
                    if (character == '\0') {
                        terminated = true;
                        break;
                    }
                    name.push_back(character);
                }
                // Words after the name's terminating null are not part of the name, so reading
                // stops there.
                if (terminated) {
                    break;
                }
            }
            // A name whose null never appears inside the instruction still keeps every byte read.
            names.push_back(std::move(name));
        }
        // Length checked above, so this lands on the next instruction or at the end.
        position += wordCount;
    }
    return names;
}

} // namespace platform::gpu
