#pragma once

// What the vision module's OpenCV code shares: matrices over the tree's pictures, sharing their
// pixels (no copy), and OpenCV's own messages turned off. RGBA8Image rows are r, g, b, a; the
// matrices carry them as they are, so colour conversions must say RGBA.

#include "platform/image/RGBA8Image.h"
#include "platform/vision/ImageFilters.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

namespace platform::vision {

// OpenCV reports a missing file or a failing device on standard error; here the failure reaches
// the caller as a result instead, and nothing is printed.
inline void silenceOpenCVMessages()
{
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

inline cv::Mat matOver(image::RGBA8Image& image)
{
    return {static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC4,
            image.pixels.data()};
}

inline cv::Mat matOver(const image::RGBA8Image& image)
{
    return {static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC4,
            const_cast<std::uint8_t*>(image.pixels.data())};
}

inline cv::Mat matOver(GrayscaleImage& mask)
{
    return {static_cast<int>(mask.height), static_cast<int>(mask.width), CV_8UC1,
            mask.values.data()};
}

inline cv::Mat matOver(const GrayscaleImage& mask)
{
    return {static_cast<int>(mask.height), static_cast<int>(mask.width), CV_8UC1,
            const_cast<std::uint8_t*>(mask.values.data())};
}

} // namespace platform::vision
