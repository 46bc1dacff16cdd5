#pragma once

// The GLSL these tests compile at run time, as the layer's callers do, lives in tests/shaders
// so that it is read, and checked by glslangValidator, as GLSL rather than as C++ strings.

#include "platform/core/RegularFileReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The text of tests/shaders/<fileName>; empty, and the test failed, when it cannot be read.
inline std::string testShaderSource(std::string_view fileName)
{
    constexpr std::uint64_t largestShader = 64 * 1024;
    const std::filesystem::path path =
        std::filesystem::path(PLATFORM_GPU_TEST_SHADER_FOLDER) / fileName;
    std::optional<std::string> source = platform::readRegularFileText(path, largestShader);
    if (!source) {
        ADD_FAILURE() << "cannot read the test shader " << path;
        return {};
    }
    return *std::move(source);
}
