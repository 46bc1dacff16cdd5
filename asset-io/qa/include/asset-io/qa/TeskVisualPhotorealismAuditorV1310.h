#pragma once

// The photoreal auditors. The frame half measures a rendered frame on a coarse grid and
// rejects frames that look broken or cheap: blown-out highlights, a washed-out or crushed
// picture, a flat tonal range, the magenta of a missing texture, surfaces without fine detail.
// The temporal half judges three frames of one moment of action (before, at and after an
// impact) for visible change without a scene cut, a settling after it, and no burst of large
// changed patches in the upper picture.

#include "platform/json/JsonValue.h"
#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TeskPhotorealismFrameReportV1310 {
    std::string imageName;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double meanLuminance = 0;
    double dynamicRangeP95MinusP05 = 0;
    double blownOutWhiteFraction = 0;
    double crushedBlackFraction = 0;
    double missingTextureMagentaFraction = 0;
    double microTextureGradientScore = 0;
    double meanColorSaturation = 0;
    std::vector<std::string> violations;
    bool passed = false;

    friend bool operator==(const TeskPhotorealismFrameReportV1310&,
                           const TeskPhotorealismFrameReportV1310&) = default;
};

struct TeskTemporalRealismReportV1310 {
    float featureDistancePreToImpact = 0;
    float featureDistanceImpactToPost = 0;
    std::int64_t largeDeltaBlobCountInUpperImpactZone = 0;
    // Pre, impact, post.
    std::vector<TeskPhotorealismFrameReportV1310> frameReports;
    std::vector<std::string> violations;
    bool passed = false;

    friend bool operator==(const TeskTemporalRealismReportV1310&,
                           const TeskTemporalRealismReportV1310&) = default;
};

namespace TeskVisualPhotorealismAuditorV1310 {

// An empty or malformed image is audited as a black frame of its stated size.
TeskPhotorealismFrameReportV1310 auditFrame(const platform::image::RGBA8Image& cgImage,
                                            const std::string& imageName);
// None when the file cannot be read as a PNG.
std::optional<TeskPhotorealismFrameReportV1310> auditPNG(const std::filesystem::path& at);

TeskTemporalRealismReportV1310 auditTemporalSequence(const platform::image::RGBA8Image& preFrame,
                                                     const platform::image::RGBA8Image& impactFrame,
                                                     const platform::image::RGBA8Image& postFrame,
                                                     const std::string& sequenceLabel);

// The feature-print distance of two frames; 0.15 when either has no print.
float computeFeaturePrintDistance(const platform::image::RGBA8Image& a,
                                  const platform::image::RGBA8Image& b);
// Large 4-connected patches that changed between the frames in the upper half of a 96 × 54
// reduction of both.
std::int64_t countLargeImpactDeltaBlobs(const platform::image::RGBA8Image& pre,
                                        const platform::image::RGBA8Image& impact);

} // namespace TeskVisualPhotorealismAuditorV1310

// JSON with the field names as keys; the readers throw platform::json::DecodingError.
platform::json::Value toJSON(const TeskPhotorealismFrameReportV1310& report);
platform::json::Value toJSON(const TeskTemporalRealismReportV1310& report);
TeskPhotorealismFrameReportV1310 photorealReportFromJSON(const platform::json::Value& value);
TeskTemporalRealismReportV1310 temporalReportFromJSON(const platform::json::Value& value);
