/*
 * Measures one rendered frame for exposure, colour and texture faults and turns the measurements
 * into a pass/fail report with readable violation codes. sample walks a coarse grid over the
 * premultiplied pixels, storing each grid point's luma and counting blown-out, crushed and magenta
 * points. auditFrame divides those counts by the grid's point count and takes a
 * 5th-to-95th-percentile luma spread and a Sobel texture score from the same grid. violationsOf
 * then compares each measure with a fixed limit. auditPNG decodes a file first and yields nothing
 * when decoding fails. The JSON functions write and read the report's fields under their own
 * names.
 */
#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "platform/json/Json.h"

#include "RealismQAJSON.h"
#include "RealismQAPixels.h"
#include "RealismQAText.h"

#include "platform/image/PNGCodec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TeskVisualPhotorealismAuditorV1310 {

namespace {

// About this many samples along the shorter side, whatever the resolution.
constexpr std::int64_t samplesAlongShorterSide = 240;

// Per-point tests on channel values in 0..1: a point is blown out when all three channels reach
// blownOutChannel, crushed when its luma is at most crushedLuma, and magenta when red and blue are
// high while green is low.
constexpr double blownOutChannel = 0.98;
constexpr double crushedLuma = 0.015;
constexpr double magentaRedBlue = 0.85;
constexpr double magentaGreen = 0.15;

// Frame-level limits: the fractions are shares of grid points, mean luma and range are in 0..1,
// and the texture limit is on the microTexture score.
constexpr double mostBlownOut = 0.05;
constexpr double brightestMeanLuma = 0.72;
constexpr double mostCrushed = 0.8;
constexpr double narrowestRange = 0.24;
constexpr double mostMagenta = 0.02;
constexpr double flattestTexture = 0.022;

// columns and rows are the true counts of whole steps across the image; gridWidth and gridHeight
// are those counts raised to at least 2, and luma is stored row-major by them.
struct Grid {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::int64_t gridWidth = 0;
    std::int64_t gridHeight = 0;
    std::vector<double> luma;

    double at(std::int64_t row, std::int64_t column) const
    {
        // Callers must keep row below gridHeight and column below gridWidth; there is no bounds
        // check.
        return luma[static_cast<std::size_t>(row * gridWidth + column)];
    }
};

// Running sums and counts over every grid point, later divided by the grid's point count.
struct Sampled {
    Grid grid;
    double lumaSum = 0;
    double saturationSum = 0;
    std::int64_t blownOut = 0;
    std::int64_t crushed = 0;
    std::int64_t magenta = 0;
};

Sampled sample(const platform::image::RGBA8Image& image)
{
    const std::vector<std::uint8_t> pixels = RealismQAPixels::premultipliedRGBA(image);
    const std::int64_t width = image.width;
    const std::int64_t height = image.height;
    const std::int64_t shorter = std::min(width, height);
    // For example, a 1920x1080 image has a shorter side of 1080, so step is 1080 / 240 = 4, giving
    // a 480x270 grid. An image whose shorter side is under 240 is sampled at every pixel.
    const std::int64_t step =
        shorter < samplesAlongShorterSide ? 1 : shorter / samplesAlongShorterSide;

    Sampled sampled;
    Grid& grid = sampled.grid;
    grid.columns = width / step;
    grid.rows = height / step;
    // At least two points each way, even for a one-pixel or empty image, so the percentile and
    // texture code always have a 2x2 grid; any extra points repeat clamped coordinates.
    grid.gridWidth = std::max<std::int64_t>(2, grid.columns);
    grid.gridHeight = std::max<std::int64_t>(2, grid.rows);
    grid.luma.reserve(static_cast<std::size_t>(grid.gridWidth * grid.gridHeight));
    for (std::int64_t row = 0; row < grid.gridHeight; ++row) {
        for (std::int64_t column = 0; column < grid.gridWidth; ++column) {
            // The clamp keeps a widened grid inside the image. For zero width or height it gives
            // -1, which the check below reads as black.
            const std::int64_t x = std::min(column * step, width - 1);
            const std::int64_t y = std::min(row * step, height - 1);
            double red = 0;
            double green = 0;
            double blue = 0;
            // A picture without pixels reads as black.
            if (x >= 0 && y >= 0 && !pixels.empty()) {
                // Indexes the buffer as rows of width * 4 bytes.
                const std::size_t offset = static_cast<std::size_t>((y * width + x) * 4);
                red = pixels[offset] / 255.0;
                green = pixels[offset + 1] / 255.0;
                blue = pixels[offset + 2] / 255.0;
            }
            // Rec. 709 luma weights, applied to the channel values as stored.
            const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
            grid.luma.push_back(luma);
            sampled.lumaSum += luma;
            const double brightest = std::max({red, green, blue});
            const double darkest = std::min({red, green, blue});
            // Saturation is (max - min) / max. Near-black points skip the sum to avoid dividing by
            // almost zero, but they still count in the later divisor.
            if (brightest > 0.001) {
                sampled.saturationSum += (brightest - darkest) / brightest;
            }
            if (red >= blownOutChannel && green >= blownOutChannel && blue >= blownOutChannel) {
                ++sampled.blownOut;
            }
            if (luma <= crushedLuma) {
                ++sampled.crushed;
            }
            if (red >= magentaRedBlue && green <= magentaGreen && blue >= magentaRedBlue) {
                ++sampled.magenta;
            }
        }
    }
    return sampled;
}

// Takes the vector by value because it sorts it. With n points the indices are trunc(0.05(n-1))
// and trunc(0.95(n-1)); for example, n = 4 gives indices 0 and 2. The grid always has at least 4
// points, so n - 1 cannot wrap.
double percentileSpread(std::vector<double> lumas)
{
    std::sort(lumas.begin(), lumas.end());
    const auto last = static_cast<double>(lumas.size() - 1);
    const auto low = static_cast<std::size_t>(std::max(0.0, std::trunc(last * 0.05)));
    const auto high = static_cast<std::size_t>(std::min(last, std::trunc(last * 0.95)));
    return lumas[high] - lumas[low];
}

// The mean Sobel magnitude of the luma grid's interior, a quarter of it.
double microTexture(const Grid& grid)
{
    // Tests the true columns and rows, not the widened sizes, so a tiny image padded to two points
    // scores 0; at least a 3x3 real grid is needed.
    if (grid.columns <= 2 || grid.rows <= 2) {
        return 0;
    }
    double sum = 0;
    for (std::int64_t row = 1; row + 1 < grid.gridHeight; ++row) {
        for (std::int64_t column = 1; column + 1 < grid.gridWidth; ++column) {
            const double topLeft = grid.at(row - 1, column - 1);
            const double top = grid.at(row - 1, column);
            const double topRight = grid.at(row - 1, column + 1);
            const double left = grid.at(row, column - 1);
            const double right = grid.at(row, column + 1);
            const double bottomLeft = grid.at(row + 1, column - 1);
            const double bottom = grid.at(row + 1, column);
            const double bottomRight = grid.at(row + 1, column + 1);
            const double horizontal =
                (topRight + 2 * right + bottomRight) - (topLeft + 2 * left + bottomLeft);
            const double vertical =
                (bottomLeft + 2 * bottom + bottomRight) - (topLeft + 2 * top + topRight);
            // The 0.25 makes a unit step edge score 1. With a left column of 0s and a right column
            // of 1s, horizontal is (1 + 2 + 1) - 0 = 4, which scales to 1.
            sum += 0.25 * std::sqrt(horizontal * horizontal + vertical * vertical);
        }
    }
    const double interior = static_cast<double>((grid.gridHeight - 2) * (grid.gridWidth - 2));
    // Averages over the interior points; a 3x3 grid has one interior point, and the divisor is 1
    // either way.
    return sum / (interior < 2 ? 1 : interior);
}

// Each code embeds the offending value. Fractions are written as percentages, so a blown-out
// fraction of 0.063 goes through fixed(6.3, 1). The first four comparisons are strict, so a value
// exactly at its limit passes; range and texture fail only below their limits.
std::vector<std::string> violationsOf(const TeskPhotorealismFrameReportV1310& report)
{
    using RealismQAText::fixed;
    std::vector<std::string> violations;
    if (report.blownOutWhiteFraction > mostBlownOut) {
        violations.push_back("HIGHLIGHT_BLOWOUT_" + fixed(report.blownOutWhiteFraction * 100, 1) +
                             "PCT");
    }
    if (report.meanLuminance > brightestMeanLuma) {
        violations.push_back("OVEREXPOSED_WASHED_OUT_FRAME_LUMA_" + fixed(report.meanLuminance, 2));
    }
    if (report.crushedBlackFraction > mostCrushed) {
        violations.push_back("CRUSHED_BLACK_OR_BLANK_FRAME_" +
                             fixed(report.crushedBlackFraction * 100, 1) + "PCT");
    }
    if (report.dynamicRangeP95MinusP05 < narrowestRange) {
        violations.push_back("FLAT_DYNAMIC_RANGE_" + fixed(report.dynamicRangeP95MinusP05, 2));
    }
    if (report.missingTextureMagentaFraction > mostMagenta) {
        violations.push_back("MISSING_TEXTURE_MAGENTA_SHADER_FAULT_" +
                             fixed(report.missingTextureMagentaFraction * 100, 1) + "PCT");
    }
    if (report.microTextureGradientScore < flattestTexture) {
        violations.push_back("FLAT_UNTEXTURED_POLYGONS_GRADIENT_" +
                             fixed(report.microTextureGradientScore, 4));
    }
    return violations;
}

} // namespace

TeskPhotorealismFrameReportV1310 auditFrame(const platform::image::RGBA8Image& cgImage,
                                            const std::string& imageName)
{
    const Sampled sampled = sample(cgImage);
    // Divides by every grid point, including the repeated ones of a widened grid; the grid is
    // never empty, so the max only guards against zero.
    const double count =
        std::max(1.0, static_cast<double>(sampled.grid.gridWidth * sampled.grid.gridHeight));
    TeskPhotorealismFrameReportV1310 report;
    report.imageName = imageName;
    report.width = cgImage.width;
    report.height = cgImage.height;
    report.meanLuminance = sampled.lumaSum / count;
    report.dynamicRangeP95MinusP05 = percentileSpread(sampled.grid.luma);
    report.blownOutWhiteFraction = static_cast<double>(sampled.blownOut) / count;
    report.crushedBlackFraction = static_cast<double>(sampled.crushed) / count;
    report.missingTextureMagentaFraction = static_cast<double>(sampled.magenta) / count;
    report.microTextureGradientScore = microTexture(sampled.grid);
    report.meanColorSaturation = sampled.saturationSum / count;
    // violationsOf reads the fields set above, so it must run after them, and passed depends on
    // its result.
    report.violations = violationsOf(report);
    report.passed = report.violations.empty();
    return report;
}

std::optional<TeskPhotorealismFrameReportV1310> auditPNG(const std::filesystem::path& at)
{
    const std::optional<platform::image::RGBA8Image> image = platform::image::readPNG(at);
    if (!image) {
        return std::nullopt;
    }
    // The report names the image by file name only, without its directories.
    return auditFrame(*image, at.filename().string());
}

} // namespace TeskVisualPhotorealismAuditorV1310

platform::json::Value toJSON(const TeskPhotorealismFrameReportV1310& report)
{
    return {
        {"imageName", report.imageName},
        {"width", report.width},
        {"height", report.height},
        {"meanLuminance", report.meanLuminance},
        {"dynamicRangeP95MinusP05", report.dynamicRangeP95MinusP05},
        {"blownOutWhiteFraction", report.blownOutWhiteFraction},
        {"crushedBlackFraction", report.crushedBlackFraction},
        {"missingTextureMagentaFraction", report.missingTextureMagentaFraction},
        {"microTextureGradientScore", report.microTextureGradientScore},
        {"meanColorSaturation", report.meanColorSaturation},
        {"violations", RealismQAJSON::strings(report.violations)},
        {"passed", report.passed},
    };
}

// Designated initializers must follow the declaration order of the report's fields, or the code
// will not compile.
TeskPhotorealismFrameReportV1310 photorealReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .imageName = json::require<std::string>(value, "imageName"),
        .width = json::require<std::int64_t>(value, "width"),
        .height = json::require<std::int64_t>(value, "height"),
        .meanLuminance = json::require<double>(value, "meanLuminance"),
        .dynamicRangeP95MinusP05 = json::require<double>(value, "dynamicRangeP95MinusP05"),
        .blownOutWhiteFraction = json::require<double>(value, "blownOutWhiteFraction"),
        .crushedBlackFraction = json::require<double>(value, "crushedBlackFraction"),
        .missingTextureMagentaFraction =
            json::require<double>(value, "missingTextureMagentaFraction"),
        .microTextureGradientScore = json::require<double>(value, "microTextureGradientScore"),
        .meanColorSaturation = json::require<double>(value, "meanColorSaturation"),
        .violations = RealismQAJSON::requireStrings(value, "violations"),
        .passed = json::require<bool>(value, "passed"),
    };
}
