#pragma once

// The picture filters of the facecam on the CPU: mirroring, stretching a mask to a frame,
// Gaussian blur and blending two pictures through a mask.

#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <vector>

namespace platform::vision {

// An 8-bit single-channel picture, rows from the top. As a mask, 255 is fully the person.
struct GrayscaleImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> values;

    // Whether the size is non-zero and the values fill it exactly.
    bool isValid() const;

    friend bool operator==(const GrayscaleImage&, const GrayscaleImage&) = default;
};

// Left to right: the pixel at x lands at width − 1 − x.
image::RGBA8Image mirroredLeftToRight(const image::RGBA8Image& image);
GrayscaleImage mirroredLeftToRight(const GrayscaleImage& mask);

// The mask stretched to width × height, interpolating linearly between pixel centres. A mask
// without pixels counts as a 1 × 1 mask of 0, so it stretches to a mask that selects nothing.
GrayscaleImage stretched(const GrayscaleImage& mask, std::uint32_t width, std::uint32_t height);

// A Gaussian blur with the picture's edge pixels extended beyond it, so the border does not
// darken. An invalid image comes back unchanged.
image::RGBA8Image gaussianBlurred(const image::RGBA8Image& image, double sigma);

// A fully transparent picture of that size.
image::RGBA8Image transparentImage(std::uint32_t width, std::uint32_t height);

// mask × input + (1 − mask) × background per pixel, on premultiplied colour, so a transparent
// background leaves the input's colour with the mask as its alpha. The three must have the
// same size; otherwise the input comes back unchanged.
image::RGBA8Image blendedWithMask(const image::RGBA8Image& input,
                                  const image::RGBA8Image& background, const GrayscaleImage& mask);

} // namespace platform::vision
