#pragma once

// Drawing a bitmap scaled into another, as a graphics context does when an image is drawn to
// fill a rectangle: the result has premultiplied alpha.

#include "platform/image/RGBA8Image.h"

#include <cstdint>

namespace platform::image {

// The image stretched to width × height (the aspect ratio is not kept), its colour
// premultiplied by its alpha. Enlarging interpolates linearly between pixel centres;
// shrinking averages the pixels each target pixel covers. At the same size the pixels are
// only premultiplied. An invalid image or a zero size gives a zeroed bitmap of that size.
RGBA8Image premultipliedScaledToFill(const RGBA8Image& image, std::uint32_t width,
                                     std::uint32_t height);

} // namespace platform::image
