#pragma once

// The decode every frame auditor starts with: the picture drawn into a zero-filled RGBA
// bitmap of its own size with premultiplied alpha, so that transparent pixels read as black.

#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <vector>

namespace RealismQAPixels {

// width × height × 4 bytes, R, G, B, A premultiplied; all zero for a malformed picture.
std::vector<std::uint8_t> premultipliedRGBA(const platform::image::RGBA8Image& image);

} // namespace RealismQAPixels
