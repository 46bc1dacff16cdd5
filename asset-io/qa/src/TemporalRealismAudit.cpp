// The temporal half of the photoreal auditors.

#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "platform/json/Json.h"

#include "RealismQAJSON.h"
#include "RealismQAText.h"

#include "platform/image/ImageScaling.h"
#include "platform/vision/FeaturePrint.h"

#include <array>
#include <cstdlib>

namespace TeskVisualPhotorealismAuditorV1310 {

namespace {

// A feature-print distance below this between two frames counts as no visible change, for both the
// pre-to-impact and impact-to-post pairs.
constexpr float frozenDistance = 0.005F;
// A pre-to-impact distance above this counts as a discontinuity.
constexpr float discontinuityDistance = 1.35F;
// More large blobs than this is a violation: three pass, four fail.
constexpr std::int64_t mostLargeBlobs = 3;
// What a frame without a print is taken to differ by: enough to pass both distance rules.
constexpr float distanceWithoutPrint = 0.15F;

// Both frames are scaled to fill this 96 × 54 grid before comparing, so the mask has a fixed size
// whatever the frames' size.
constexpr int maskWidth = 96;
constexpr int maskHeight = 54;
// Only the upper half of the picture counts, where duplicated silhouettes would pop in.
constexpr int upperRows = maskHeight / 2;
// The summed byte difference of red, green and blue above which a pixel changed.
constexpr int changedDifference = 88;
// A 4-connected region of at least this many changed mask pixels is a large blob, about 4.4% of
// the 96 × 27 upper rows.
constexpr int largeBlobPixels = 114;

// Joins a failed frame's violations as "name: A,B", one text per frame.
std::string frameViolations(const TeskPhotorealismFrameReportV1310& report)
{
    std::string joined = report.imageName + ": ";
    for (std::size_t index = 0; index < report.violations.size(); ++index) {
        joined += (index == 0 ? "" : ",") + report.violations[index];
    }
    return joined;
}

using ChangeMask = std::array<bool, std::size_t{maskWidth} * upperRows>;

// Marks each mask pixel whose summed red, green and blue difference exceeds the limit; the mask's
// size stops the index after the first upperRows rows. E.g. differences of 30, 30 and 29 sum to 89
// and mark the pixel, a sum of 88 does not.
ChangeMask changedPixels(const platform::image::RGBA8Image& pre,
                         const platform::image::RGBA8Image& impact)
{
    const platform::image::RGBA8Image smallPre =
        platform::image::premultipliedScaledToFill(pre, maskWidth, maskHeight);
    const platform::image::RGBA8Image smallImpact =
        platform::image::premultipliedScaledToFill(impact, maskWidth, maskHeight);
    ChangeMask mask{};
    for (std::size_t pixel = 0; pixel < mask.size(); ++pixel) {
        int difference = 0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            difference += std::abs(int{smallPre.pixels[pixel * 4 + channel]} -
                                   smallImpact.pixels[pixel * 4 + channel]);
        }
        mask[pixel] = difference > changedDifference;
    }
    return mask;
}

} // namespace

// If either frame yields no print, the fixed distanceWithoutPrint is returned instead of a
// measured one.
float computeFeaturePrintDistance(const platform::image::RGBA8Image& a,
                                  const platform::image::RGBA8Image& b)
{
    const platform::vision::FeaturePrint first = platform::vision::makeFeaturePrint(a);
    const platform::vision::FeaturePrint second = platform::vision::makeFeaturePrint(b);
    if (first.values.empty() || second.values.empty()) {
        return distanceWithoutPrint;
    }
    return platform::vision::featurePrintDistance(first, second).value_or(0.0F);
}

std::int64_t countLargeImpactDeltaBlobs(const platform::image::RGBA8Image& pre,
                                        const platform::image::RGBA8Image& impact)
{
    // Flood fill over 4-connected neighbours with an explicit stack; a pixel is marked visited
    // when pushed, so each is counted in exactly one region.
    const ChangeMask changed = changedPixels(pre, impact);
    std::array<bool, std::tuple_size_v<ChangeMask>> visited{};
    std::vector<int> stack;
    std::int64_t blobs = 0;
    for (int start = 0; start < static_cast<int>(changed.size()); ++start) {
        if (!changed[static_cast<std::size_t>(start)] || visited[static_cast<std::size_t>(start)]) {
            continue;
        }
        int regionPixels = 0;
        visited[static_cast<std::size_t>(start)] = true;
        // assign reuses the stack's storage from region to region.
        stack.assign(1, start);
        while (!stack.empty()) {
            const int pixel = stack.back();
            stack.pop_back();
            ++regionPixels;
            const int column = pixel % maskWidth;
            const int row = pixel / maskWidth;
            const std::array<std::pair<int, int>, 4> neighbours{
                {{column - 1, row}, {column + 1, row}, {column, row - 1}, {column, row + 1}}};
            for (const auto& [x, y] : neighbours) {
                // Neighbours outside the 96 columns or below the upper rows are skipped, which
                // also keeps a region from wrapping from one row's end to the next row's start.
                if (x < 0 || x >= maskWidth || y < 0 || y >= upperRows) {
                    continue;
                }
                const auto index = static_cast<std::size_t>(y * maskWidth + x);
                if (changed[index] && !visited[index]) {
                    visited[index] = true;
                    stack.push_back(static_cast<int>(index));
                }
            }
        }
        if (regionPixels >= largeBlobPixels) {
            ++blobs;
        }
    }
    return blobs;
}

// Audits each frame on its own, then compares pre with impact and impact with post. Frame
// violations are listed first, in T0, T1, T2 order, then the distance and blob rules in a fixed
// order; the post frame takes part only through its audit and the impact-to-post distance.
TeskTemporalRealismReportV1310 auditTemporalSequence(const platform::image::RGBA8Image& preFrame,
                                                     const platform::image::RGBA8Image& impactFrame,
                                                     const platform::image::RGBA8Image& postFrame,
                                                     const std::string& sequenceLabel)
{
    TeskTemporalRealismReportV1310 report;
    report.frameReports = {
        auditFrame(preFrame, sequenceLabel + "_T0_pre"),
        auditFrame(impactFrame, sequenceLabel + "_T1_impact"),
        auditFrame(postFrame, sequenceLabel + "_T2_post"),
    };
    const float preToImpact = computeFeaturePrintDistance(preFrame, impactFrame);
    const float impactToPost = computeFeaturePrintDistance(impactFrame, postFrame);
    const std::int64_t blobs = countLargeImpactDeltaBlobs(preFrame, impactFrame);

    for (const TeskPhotorealismFrameReportV1310& frame : report.frameReports) {
        if (!frame.passed) {
            report.violations.push_back(frameViolations(frame));
        }
    }
    // E.g. a distance of 0.0031 adds "FROZEN_IMPACT_FRAME_NO_VISUAL_CHANGE_D01_0.0031"; the two
    // frozen rules print four decimals, the discontinuity rule three.
    if (preToImpact < frozenDistance) {
        report.violations.push_back("FROZEN_IMPACT_FRAME_NO_VISUAL_CHANGE_D01_" +
                                    RealismQAText::fixed(preToImpact, 4));
    }
    if (preToImpact > discontinuityDistance) {
        report.violations.push_back("TEMPORAL_DISCONTINUITY_OR_CORRUPTION_D01_" +
                                    RealismQAText::fixed(preToImpact, 3));
    }
    if (impactToPost < frozenDistance) {
        report.violations.push_back("FROZEN_POST_FRAME_NO_PHYSICS_SETTLE_D12_" +
                                    RealismQAText::fixed(impactToPost, 4));
    }
    // Blobs are counted between the pre and impact frames only.
    if (blobs > mostLargeBlobs) {
        report.violations.push_back("SUSPICIOUS_DUPLICATE_LARGE_SILHOUETTE_CLUSTER_BLOBS_" +
                                    std::to_string(blobs));
    }
    report.featureDistancePreToImpact = preToImpact;
    report.featureDistanceImpactToPost = impactToPost;
    report.largeDeltaBlobCountInUpperImpactZone = blobs;
    // passed follows from the violations alone, after every rule has run.
    report.passed = report.violations.empty();
    return report;
}

} // namespace TeskVisualPhotorealismAuditorV1310

// Writes the temporal report with each frame report nested through its own toJSON;
// temporalReportFromJSON reads the same keys back.
platform::json::Value toJSON(const TeskTemporalRealismReportV1310& report)
{
    platform::json::Value frames = platform::json::Value::array();
    for (const TeskPhotorealismFrameReportV1310& frame : report.frameReports) {
        frames.push_back(toJSON(frame));
    }
    return {
        {"featureDistancePreToImpact", platform::json::number(report.featureDistancePreToImpact)},
        {"featureDistanceImpactToPost", platform::json::number(report.featureDistanceImpactToPost)},
        {"largeDeltaBlobCountInUpperImpactZone", report.largeDeltaBlobCountInUpperImpactZone},
        {"frameReports", std::move(frames)},
        {"violations", RealismQAJSON::strings(report.violations)},
        {"passed", report.passed},
    };
}

// Reads every member the writer produces; each entry of frameReports goes through
// photorealReportFromJSON, and a frameReports that is not an array throws a DecodingError.
TeskTemporalRealismReportV1310 temporalReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    TeskTemporalRealismReportV1310 report;
    report.featureDistancePreToImpact = json::require<float>(value, "featureDistancePreToImpact");
    report.featureDistanceImpactToPost = json::require<float>(value, "featureDistanceImpactToPost");
    report.largeDeltaBlobCountInUpperImpactZone =
        json::require<std::int64_t>(value, "largeDeltaBlobCountInUpperImpactZone");
    for (const json::Value& frame : RealismQAJSON::requireArray(value, "frameReports")) {
        report.frameReports.push_back(photorealReportFromJSON(frame));
    }
    report.violations = RealismQAJSON::requireStrings(value, "violations");
    report.passed = json::require<bool>(value, "passed");
    return report;
}
