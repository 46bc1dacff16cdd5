#include "platform/vision/FeaturePrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace platform::vision {

namespace {

// The picture is first reduced to this many cells (16:9, the shape of every frame here).
constexpr int gridWidth = 64;
constexpr int gridHeight = 36;
// Luma frequencies 0 to 7 along each axis, without the mean.
constexpr int frequencyCount = 8;
// Colour and gradient grids of 4 × 4 cells, gradients in 8 orientations.
constexpr int regionColumns = 4;
constexpr int regionRows = 4;
constexpr int orientationCount = 8;

// How much each part counts in the joined vector. Layout (frequencies, gradients) carries
// most of the scene; colour keeps two scenes of the same shapes apart.
constexpr double frequencyWeight = 1.0;
constexpr double colourWeight = 0.5;
constexpr double gradientWeight = 0.8;
// The scale of the distance between two unit vectors (0 to 2), chosen on rendered frames of
// the three games so that the temporal auditor's limit of 1.35 falls between them. Unscaled,
// frames of one game a few steps apart lay up to 0.54 apart (a die in flight; the camera's
// sway 0.01 to 0.07) and the tables of two games at least 0.95 apart (Ur and Kalah); 1.875
// puts the limit near the geometric middle of the two, 0.72.
constexpr float distanceScale = largestFeaturePrintDistance / 2;

struct Cells {
    std::array<double, std::size_t{gridWidth} * gridHeight> luma{};
    // Blue and red differences from the luma.
    std::array<double, std::size_t{gridWidth} * gridHeight> blueDifference{};
    std::array<double, std::size_t{gridWidth} * gridHeight> redDifference{};

    static std::size_t at(int column, int row)
    {
        return static_cast<std::size_t>(row) * gridWidth + static_cast<std::size_t>(column);
    }
};

// The first and one past the last source index a cell covers; at least one.
std::pair<std::uint32_t, std::uint32_t> span(int cell, int cellCount, std::uint32_t size)
{
    const auto first = static_cast<std::uint32_t>(std::uint64_t{size} * cell / cellCount);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{size} * (cell + 1) / cellCount);
    return {std::min(first, size - 1), std::max(last, first + 1)};
}

// Area averages of the premultiplied colour, 0 to 1.
Cells averageCells(const platform::image::RGBA8Image& image)
{
    Cells cells;
    for (int row = 0; row < gridHeight; ++row) {
        const auto [top, bottom] = span(row, gridHeight, image.height);
        for (int column = 0; column < gridWidth; ++column) {
            const auto [left, right] = span(column, gridWidth, image.width);
            std::array<double, 3> sum{};
            for (std::uint32_t y = top; y < bottom; ++y) {
                for (std::uint32_t x = left; x < right; ++x) {
                    const std::uint8_t* rgba =
                        &image.pixels[(std::size_t{y} * image.width + x) * 4];
                    const double alpha = rgba[3] / 255.0;
                    for (std::size_t channel = 0; channel < 3; ++channel) {
                        sum[channel] += rgba[channel] * alpha;
                    }
                }
            }
            const double count = static_cast<double>(bottom - top) * (right - left) * 255.0;
            const double red = sum[0] / count;
            const double green = sum[1] / count;
            const double blue = sum[2] / count;
            const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
            const std::size_t index = Cells::at(column, row);
            cells.luma[index] = luma;
            cells.blueDifference[index] = blue - luma;
            cells.redDifference[index] = red - luma;
        }
    }
    return cells;
}

// The low two-dimensional cosine frequencies of the luma grid, the mean left out.
std::vector<double> lowFrequencies(const Cells& cells)
{
    std::vector<double> coefficients;
    coefficients.reserve(frequencyCount * frequencyCount - 1);
    for (int vertical = 0; vertical < frequencyCount; ++vertical) {
        for (int horizontal = 0; horizontal < frequencyCount; ++horizontal) {
            if (vertical == 0 && horizontal == 0) {
                continue;
            }
            double sum = 0;
            for (int row = 0; row < gridHeight; ++row) {
                const double rowBasis =
                    std::cos(std::numbers::pi * (2 * row + 1) * vertical / (2.0 * gridHeight));
                for (int column = 0; column < gridWidth; ++column) {
                    const double columnBasis = std::cos(std::numbers::pi * (2 * column + 1) *
                                                        horizontal / (2.0 * gridWidth));
                    sum += cells.luma[Cells::at(column, row)] * rowBasis * columnBasis;
                }
            }
            coefficients.push_back(sum);
        }
    }
    return coefficients;
}

int regionOf(int cell, int cellCount, int regionCount)
{
    return cell * regionCount / cellCount;
}

// Each region's mean colour difference, less the picture's own mean.
std::vector<double> colourGrid(const Cells& cells)
{
    std::vector<double> regions(std::size_t{regionColumns} * regionRows * 2, 0.0);
    std::array<double, 2> mean{};
    for (int row = 0; row < gridHeight; ++row) {
        for (int column = 0; column < gridWidth; ++column) {
            const std::size_t region =
                static_cast<std::size_t>(regionOf(row, gridHeight, regionRows) * regionColumns +
                                         regionOf(column, gridWidth, regionColumns));
            regions[region * 2] += cells.blueDifference[Cells::at(column, row)];
            regions[region * 2 + 1] += cells.redDifference[Cells::at(column, row)];
            mean[0] += cells.blueDifference[Cells::at(column, row)];
            mean[1] += cells.redDifference[Cells::at(column, row)];
        }
    }
    const double cellsPerRegion =
        static_cast<double>(gridWidth) * gridHeight / (regionColumns * regionRows);
    const double cellCount = static_cast<double>(gridWidth) * gridHeight;
    for (std::size_t index = 0; index < regions.size(); ++index) {
        regions[index] = regions[index] / cellsPerRegion - mean[index % 2] / cellCount;
    }
    return regions;
}

// Each region's histogram of gradient orientations weighted by magnitude, less its own mean,
// so that the shape of the histogram counts and not the amount of edges.
std::vector<double> gradientGrid(const Cells& cells)
{
    std::vector<double> histograms(std::size_t{regionColumns} * regionRows * orientationCount, 0.0);
    const auto luma = [&](int column, int row) {
        return cells.luma[Cells::at(std::clamp(column, 0, gridWidth - 1),
                                    std::clamp(row, 0, gridHeight - 1))];
    };
    for (int row = 0; row < gridHeight; ++row) {
        for (int column = 0; column < gridWidth; ++column) {
            const double horizontal =
                (luma(column + 1, row - 1) + 2 * luma(column + 1, row) +
                 luma(column + 1, row + 1)) -
                (luma(column - 1, row - 1) + 2 * luma(column - 1, row) + luma(column - 1, row + 1));
            const double vertical =
                (luma(column - 1, row + 1) + 2 * luma(column, row + 1) +
                 luma(column + 1, row + 1)) -
                (luma(column - 1, row - 1) + 2 * luma(column, row - 1) + luma(column + 1, row - 1));
            const double magnitude = std::hypot(horizontal, vertical);
            if (magnitude == 0) {
                continue;
            }
            const double turn =
                (std::atan2(vertical, horizontal) + std::numbers::pi) / (2 * std::numbers::pi);
            const int orientation =
                std::min(orientationCount - 1, static_cast<int>(turn * orientationCount));
            const std::size_t region =
                static_cast<std::size_t>(regionOf(row, gridHeight, regionRows) * regionColumns +
                                         regionOf(column, gridWidth, regionColumns));
            histograms[region * orientationCount + static_cast<std::size_t>(orientation)] +=
                magnitude;
        }
    }
    for (std::size_t region = 0; region < std::size_t{regionColumns} * regionRows; ++region) {
        const auto first =
            histograms.begin() + static_cast<std::ptrdiff_t>(region * orientationCount);
        double mean = 0;
        for (auto bin = first; bin != first + orientationCount; ++bin) {
            mean += *bin / orientationCount;
        }
        for (auto bin = first; bin != first + orientationCount; ++bin) {
            *bin -= mean;
        }
    }
    return histograms;
}

// Scales the part to `weight` in length; a part with no length stays zero.
void appendWeighted(std::vector<double>& joined, const std::vector<double>& part, double weight)
{
    double squares = 0;
    for (const double value : part) {
        squares += value * value;
    }
    const double length = std::sqrt(squares);
    for (const double value : part) {
        joined.push_back(length > 1e-12 ? value * weight / length : 0.0);
    }
}

} // namespace

FeaturePrint makeFeaturePrint(const platform::image::RGBA8Image& image)
{
    if (!image.isValid()) {
        return {};
    }
    const Cells cells = averageCells(image);
    std::vector<double> joined;
    appendWeighted(joined, lowFrequencies(cells), frequencyWeight);
    appendWeighted(joined, colourGrid(cells), colourWeight);
    appendWeighted(joined, gradientGrid(cells), gradientWeight);

    double squares = 0;
    for (const double value : joined) {
        squares += value * value;
    }
    FeaturePrint print;
    print.values.resize(joined.size(), 0.0F);
    if (squares == 0) {
        // A flat picture has no structure to describe; every flat picture gets the same print,
        // so that two of them count as the same scene rather than as no comparison at all.
        print.values.front() = 1;
        return print;
    }
    const double length = std::sqrt(squares);
    for (std::size_t index = 0; index < joined.size(); ++index) {
        print.values[index] = static_cast<float>(joined[index] / length);
    }
    return print;
}

std::optional<float> featurePrintDistance(const FeaturePrint& first, const FeaturePrint& second)
{
    if (first.values.empty() || first.values.size() != second.values.size()) {
        return std::nullopt;
    }
    double squares = 0;
    for (std::size_t index = 0; index < first.values.size(); ++index) {
        const double difference = double{first.values[index]} - second.values[index];
        squares += difference * difference;
    }
    return static_cast<float>(std::sqrt(squares)) * distanceScale;
}

} // namespace platform::vision
