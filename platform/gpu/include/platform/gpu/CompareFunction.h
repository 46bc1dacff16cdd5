#pragma once

// Comparison functions of depth tests and comparison samplers.

namespace platform::gpu {

enum class CompareFunction {
    never,
    less,
    equal,
    lessEqual,
    greater,
    notEqual,
    greaterEqual,
    always,
};

} // namespace platform::gpu
