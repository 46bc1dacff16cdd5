/*
 * The CPU picture filters: mirroring, stretching and blurring go to OpenCV through matOver, with
 * each result's buffer allocated at full size before OpenCV fills it, and the mask blend is a
 * plain per-pixel loop. Every function checks validity first and returns its input, or a
 * zero-filled result, instead of handing OpenCV bytes that do not fit the stated size.
 */
#include "platform/vision/ImageFilters.h"

#include "ImageFiltersOpenCV.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace platform::vision {

namespace {

// Below this sigma the blur runs at full size; above it the picture is shrunk first, blurred
// with the sigma shrunk alike and stretched back. A box shrink by n adds a variance of
// (n² − 1) / 12 pixels², which is lost in sigma² ≥ 64, and it makes a sigma-14 blur of a
// 640 × 480 frame about ten times cheaper.
constexpr double fullSizeBlurSigmaLimit = 8.0;
// A sigma-14 blur of 640 × 480 runs as sigma 3.5 on 160 × 120; the shrink adds a variance of (16 −
// 1) / 12 = 1.25 against 196.
constexpr int blurShrinkFactor = 4;

constexpr unsigned maximumMaskValue = 255;

// The weighted mean of two 0 to 255 values with the mask as weight out of 255, rounded to nearest
// by the added 127: mask 128, input 255, background 0 gives 32767 / 255 = 128. The largest
// numerator, 65152, fits easily in unsigned.
std::uint8_t mixed(unsigned maskValue, unsigned input, unsigned background)
{
    return static_cast<std::uint8_t>(
        (maskValue * input + (maximumMaskValue - maskValue) * background + 127) / maximumMaskValue);
}

} // namespace

// The product is taken in size_t, so that large sides do not wrap in 32-bit arithmetic before the
// comparison.
bool GrayscaleImage::isValid() const
{
    return width > 0 && height > 0 &&
           values.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

image::RGBA8Image mirroredLeftToRight(const image::RGBA8Image& image)
{
    if (!image.isValid()) {
        return image;
    }
    image::RGBA8Image result{image.width, image.height,
                             std::vector<std::uint8_t>(image.pixels.size())};
    // Flip code 1 mirrors about the vertical axis, so columns swap and rows stay.
    cv::flip(matOver(image), matOver(result), 1);
    return result;
}

GrayscaleImage mirroredLeftToRight(const GrayscaleImage& mask)
{
    if (!mask.isValid()) {
        return mask;
    }
    GrayscaleImage result{mask.width, mask.height, std::vector<std::uint8_t>(mask.values.size())};
    cv::flip(matOver(mask), matOver(result), 1);
    return result;
}

GrayscaleImage stretched(const GrayscaleImage& mask, std::uint32_t width, std::uint32_t height)
{
    GrayscaleImage result{width, height,
                          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    // An invalid mask or a zero target size gives the zero-filled result, a mask that selects
    // nothing.
    if (!mask.isValid() || width == 0 || height == 0) {
        return result;
    }
    if (mask.width == width && mask.height == height) {
        return mask;
    }
    cv::resize(matOver(mask), matOver(result),
               cv::Size(static_cast<int>(width), static_cast<int>(height)), 0, 0, cv::INTER_LINEAR);
    return result;
}

image::RGBA8Image gaussianBlurred(const image::RGBA8Image& image, double sigma)
{
    // The negated comparison also turns away a NaN sigma.
    if (!image.isValid() || !(sigma > 0)) {
        return image;
    }
    image::RGBA8Image result{image.width, image.height,
                             std::vector<std::uint8_t>(image.pixels.size())};
    const cv::Mat source = matOver(image);
    cv::Mat destination = matOver(result);
    // Shrinking needs at least 16 pixels per side, so the shrunk picture keeps at least 4.
    const bool shrinkable = sigma > fullSizeBlurSigmaLimit && image.width >= 4 * blurShrinkFactor &&
                            image.height >= 4 * blurShrinkFactor;
    if (!shrinkable) {
        cv::GaussianBlur(source, destination, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
        return result;
    }
    cv::Mat small;
    // Integer division truncates (642 wide shrinks to 160), but the stretch back targets the
    // destination's full size.
    cv::resize(source, small,
               cv::Size(static_cast<int>(image.width) / blurShrinkFactor,
                        static_cast<int>(image.height) / blurShrinkFactor),
               0, 0, cv::INTER_AREA);
    const double smallSigma = sigma / blurShrinkFactor;
    cv::GaussianBlur(small, small, cv::Size(), smallSigma, smallSigma, cv::BORDER_REPLICATE);
    cv::resize(small, destination, destination.size(), 0, 0, cv::INTER_LINEAR);
    return result;
}

image::RGBA8Image transparentImage(std::uint32_t width, std::uint32_t height)
{
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
}

image::RGBA8Image blendedWithMask(const image::RGBA8Image& input,
                                  const image::RGBA8Image& background, const GrayscaleImage& mask)
{
    // A mismatch in any of the three, or an invalid one, returns the input unchanged.
    const bool sameSize = input.isValid() && background.isValid() && mask.isValid() &&
                          background.width == input.width && background.height == input.height &&
                          mask.width == input.width && mask.height == input.height;
    if (!sameSize) {
        return input;
    }
    image::RGBA8Image result{input.width, input.height,
                             std::vector<std::uint8_t>(input.pixels.size())};
    const std::size_t pixelCount = mask.values.size();
    for (std::size_t index = 0; index < pixelCount; ++index) {
        const unsigned maskValue = mask.values[index];
        const std::uint8_t* in = &input.pixels[index * 4];
        const std::uint8_t* back = &background.pixels[index * 4];
        std::uint8_t* out = &result.pixels[index * 4];
        const unsigned inAlpha = in[3];
        const unsigned backAlpha = back[3];
        const std::uint8_t alpha = mixed(maskValue, inAlpha, backAlpha);
        out[3] = alpha;
        // A fully transparent pixel keeps the zeroed colour, and the division by alpha below is
        // never by zero.
        if (alpha == 0) {
            continue;
        }
        // Premultiplied sums, divided by the blended alpha to give straight colour again.
        for (int channel = 0; channel < 3; ++channel) {
            // With a transparent background, mask 128 and input alpha 255, colour 200: alpha is
            // 128, premultiplied 128 × 255 × 200 / 65025 ≈ 100.4, straight 100.4 × 255 / 128 ≈
            // 200, the input's colour.
            const double premultiplied =
                (maskValue * inAlpha * in[channel] +
                 (maximumMaskValue - maskValue) * backAlpha * back[channel]) /
                static_cast<double>(maximumMaskValue * maximumMaskValue);
            const double straight = premultiplied * maximumMaskValue / alpha;
            // Rounding in the blended alpha can push the straight value just past 255, so it is
            // capped.
            out[channel] = static_cast<std::uint8_t>(std::lround(std::min(straight, 255.0)));
        }
    }
    return result;
}

} // namespace platform::vision
