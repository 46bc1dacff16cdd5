#pragma once

// A picture's feature print: a short descriptor of what a picture shows, for telling whether
// two frames show the same scene, a slightly changed one or an unrelated one. It joins the
// low spatial frequencies of the luma, a grid of mean colour and a grid of gradient
// orientations, each centred so that unrelated pictures give unrelated values, into one unit
// vector; the distance of two prints is Euclidean, scaled so that identical pictures are 0
// apart, frames of one table a few steps apart (the camera swaying, a die in flight) stay near
// or below 1, and the tables of different games lie above 1.7 (the distance cannot exceed
// twice the scale).

#include "platform/image/RGBA8Image.h"

#include <optional>
#include <vector>

namespace platform::vision {

struct FeaturePrint {
    // Unit length; empty for a picture that has none.
    std::vector<float> values;

    friend bool operator==(const FeaturePrint&, const FeaturePrint&) = default;
};

// The distance that identical vectors pointing the opposite way would have.
inline constexpr float largestFeaturePrintDistance = 3.75F;

// The print of a straight-RGBA picture, its colour premultiplied by alpha first. Empty for an
// invalid picture. A picture without any structure (one flat colour) still has a print.
FeaturePrint makeFeaturePrint(const platform::image::RGBA8Image& image);

// 0 for identical prints, up to largestFeaturePrintDistance; none when either print is empty
// or their lengths differ.
std::optional<float> featurePrintDistance(const FeaturePrint& first, const FeaturePrint& second);

} // namespace platform::vision
