#pragma once

// The shader program as the start-up cache keeps it from one start to the next: every entry
// point's SPIR-V words after their count, in the order of the program's entry points. The
// stored file is the user's, so a program read back is checked before any driver sees it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace StoredShaderProgram {

// The words of each entry point, in the order of ShaderProgram::entryPoints.
using EntryPointWords = std::vector<std::vector<std::uint32_t>>;

std::vector<std::byte> encode(const EntryPointWords& programs);

// The words of every entry point, or none unless the bytes hold exactly one program for each,
// every one a valid SPIR-V module for Vulkan 1.3 that declares the entry point `main` for its
// entry point's stage: a driver may do anything with a module that is not.
std::optional<EntryPointWords> decode(std::span<const std::byte> bytes);

} // namespace StoredShaderProgram
