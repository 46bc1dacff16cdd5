/*
 * Resamples an RGBA8Image to a requested width and height, returning the result with its colours
 * premultiplied by alpha. axisTaps builds, for each axis, a list for every target pixel of source
 * indices and weights. When the image grows or keeps its size, each target pixel interpolates
 * between the two nearest source pixel centres. When it shrinks, each target pixel averages the
 * source pixels it covers, weighted by area. premultipliedScaledToFill applies the row taps first
 * to build one blended source-wide row. It then applies the column taps across that row and rounds
 * each channel to a byte.
 */
#include "platform/image/ImageScaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::image {

namespace {

// A source index along one axis, and the share of it that one target pixel takes.
struct Tap {
    std::uint32_t source = 0;
    float weight = 0;
};

// For every target pixel along one axis, the source pixels it draws on and their weights.
std::vector<std::vector<Tap>> axisTaps(std::uint32_t sourceSize, std::uint32_t targetSize)
{
    std::vector<std::vector<Tap>> taps(targetSize);
    // A scale of 1.0 takes the interpolating branch, so equal sizes give each pixel one tap of
    // weight 1.
    const double scale = static_cast<double>(sourceSize) / targetSize;
    const auto clampIndex = [&](double index) {
        return static_cast<std::uint32_t>(std::clamp(index, 0.0, sourceSize - 1.0));
    };
    for (std::uint32_t target = 0; target < targetSize; ++target) {
        if (scale <= 1.0) {
            // Enlarging: the two source pixels whose centres enclose this centre.
            const double centre = (target + 0.5) * scale - 0.5;
            // For 2 pixels drawn into 4 (scale 0.5), target 1 lands at 0.25, so source 0 gets 0.75
            // and source 1 gets 0.25: reds 0 and 200 become 50.
            const double first = std::floor(centre);
            const auto fraction = static_cast<float>(centre - first);
            // Near the edges the centre falls before 0 or past the last pixel, and clampIndex puts
            // both taps on the edge pixel, so the weights still add up to one.
            taps[target].push_back({clampIndex(first), 1.0f - fraction});
            // A centre exactly on a source pixel needs only that one tap.
            if (fraction > 0) {
                taps[target].push_back({clampIndex(first + 1), fraction});
            }
            continue;
        }
        // Shrinking: every source pixel the target pixel covers, by the part it covers.
        const double begin = target * scale;
        const double end = begin + scale;
        // Starts at the pixel that holds begin; for 3 pixels into 2 (scale 1.5), target 0 spans 0
        // to 1.5 and takes source 0 at 2/3 and source 1 at 1/3.
        for (auto source = static_cast<std::uint32_t>(begin); source < sourceSize && source < end;
             ++source) {
            const double covered =
                std::min<double>(end, source + 1) - std::max<double>(begin, source);
            if (covered > 0) {
                taps[target].push_back({source, static_cast<float>(covered / scale)});
            }
        }
    }
    return taps;
}

std::uint8_t toByte(float value)
{
    // Rounds halves away from zero and clamps the float sum to the byte range.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

} // namespace

RGBA8Image premultipliedScaledToFill(const RGBA8Image& image, std::uint32_t width,
                                     std::uint32_t height)
{
    RGBA8Image result;
    result.width = width;
    result.height = height;
    // The result is sized and zeroed before the checks, so an invalid source gives transparent
    // black at the requested size, and a zero size gives no pixels.
    result.pixels.assign(std::uint64_t{width} * height * 4, 0);
    if (!image.isValid() || width == 0 || height == 0) {
        return result;
    }

    const auto columns = axisTaps(image.width, width);
    const auto rows = axisTaps(image.height, height);
    // Weighting colours by alpha keeps a transparent pixel's colour out of its neighbours; alpha
    // itself is returned unchanged. For example, (255, 100, 0, 128) becomes 128, about 50.2, 0 and
    // 128.
    const auto premultiplied = [&](std::uint32_t x, std::uint32_t y, int channel) {
        const std::uint8_t* pixel = &image.pixels[(std::uint64_t{y} * image.width + x) * 4];
        if (channel == 3) {
            return static_cast<float>(pixel[3]);
        }
        return static_cast<float>(pixel[channel]) * pixel[3] / 255.0f;
    };

    // One source-wide row of premultiplied values, blended from the rows a target row uses.
    std::vector<float> blendedRow(std::uint64_t{image.width} * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The row accumulates over several taps, so it has to be cleared for every target row.
        std::fill(blendedRow.begin(), blendedRow.end(), 0.0f);
        for (const Tap& row : rows[y]) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    blendedRow[x * 4 + channel] +=
                        row.weight * premultiplied(x, row.source, channel);
                }
            }
        }
        // Second pass: each target pixel blends columns of the row blended vertically above.
        std::uint8_t* target = &result.pixels[std::uint64_t{y} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            float sums[4] = {0, 0, 0, 0};
            for (const Tap& column : columns[x]) {
                for (int channel = 0; channel < 4; ++channel) {
                    sums[channel] += column.weight * blendedRow[column.source * 4 + channel];
                }
            }
            for (int channel = 0; channel < 4; ++channel) {
                // The bytes stay premultiplied; nothing divides by alpha again.
                target[x * 4 + channel] = toByte(sums[channel]);
            }
        }
    }
    return result;
}

} // namespace platform::image
