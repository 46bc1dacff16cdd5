#pragma once

// One meshlet record as the reader uses it.

#include <cstdint>

struct MeshletSlice {
    std::uint32_t vOff = 0;
    // Byte offset of the first triangle in the blob.
    std::int64_t iOff = 0;
    std::int64_t triCount = 0;
};
