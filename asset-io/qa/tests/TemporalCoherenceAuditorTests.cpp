/*
 * Tests the temporal part of the photorealism auditor. countLargeImpactDeltaBlobs is fed synthetic
 * 96 × 54 frames that differ from a flat grey frame in chosen rectangles, and the tests pin down
 * how many changed pixels make a large blob, what counts as a changed pixel, how regions connect,
 * and that only the upper half counts. auditTemporalSequence takes pre, impact and post frames and
 * a name, and reports two feature distances, the blob count and an ordered list of violations.
 * computeFeaturePrintDistance is checked for frames that have no print.
 */
#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "platform/json/Json.h"

#include "RealismFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace RealismFixtures;
namespace Auditor = TeskVisualPhotorealismAuditorV1310;

// 96 × 54 pictures map one to one onto the patch mask.
constexpr std::uint32_t maskWidth = 96;
constexpr std::uint32_t maskHeight = 54;

// A rectangle with its right and bottom edges excluded.
struct Region {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t width;
    std::uint32_t height;

    bool contains(std::uint32_t column, std::uint32_t row) const
    {
        // For example, {0, 0, 19, 6} covers columns 0–18 and rows 0–5, which is 114 pixels.
        return column >= left && column < left + width && row >= top && row < top + height;
    }
};

// Grey 100 with the regions in `changed`.
platform::image::RGBA8Image withRegions(const std::vector<Region>& regions, Pixel changed)
{
    // The first region that contains a pixel decides its colour; every other pixel is grey 100.
    return picture(maskWidth, maskHeight, [&](std::uint32_t column, std::uint32_t row) {
        for (const Region& region : regions) {
            if (region.contains(column, row)) {
                return changed;
            }
        }
        return grey(100);
    });
}

TEST(TemporalCoherenceAuditorTest, BlobThresholdsJustUnderAtAndOver)
{
    struct Case {
        const char* name;
        std::vector<Region> regions;
        Pixel changed;
        std::int64_t blobs;
    };
    // Grey 100 against grey 130 differs by 90 in byte units over three channels: changed.
    const Pixel brighter = grey(130);
    // A blob needs at least 114 changed pixels, and only the count matters: 113 pixels fail even
    // as one connected two-row shape. The diagonal rectangles touch only at a corner and count as
    // two 60-pixel blobs. Rows 27 and below form the lower half and are never counted. The wider
    // gaps between the large regions keep each one a separate blob.
    const Case cases[] = {
        {"114 pixels", {{0, 0, 19, 6}}, brighter, 1},
        {"113 pixels", {{0, 0, 113, 1}}, brighter, 0},
        {"113 pixels in two rows", {{0, 0, 19, 5}, {0, 5, 18, 1}}, brighter, 0},
        // 60 pixels each, 120 if they were one region.
        {"diagonal neighbours are two regions", {{0, 0, 10, 6}, {10, 6, 10, 6}}, brighter, 0},
        {"lower half never counts", {{0, 27, 96, 27}}, brighter, 0},
        // 29 + 29 + 30 = 88 does not mark a pixel; 89 does.
        {"difference 88", {{0, 0, 96, 10}}, {129, 129, 130, 255}, 0},
        {"difference 89", {{0, 0, 96, 10}}, {129, 130, 130, 255}, 1},
        {"three large regions", {{0, 0, 20, 10}, {30, 0, 20, 10}, {60, 0, 20, 10}}, brighter, 3},
        {"four large regions",
         {{0, 0, 20, 10}, {25, 0, 20, 10}, {50, 0, 20, 10}, {75, 0, 20, 10}},
         brighter,
         4},
    };
    const platform::image::RGBA8Image pre = flat(maskWidth, maskHeight, grey(100));
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(Auditor::countLargeImpactDeltaBlobs(
                      pre, withRegions(testCase.regions, testCase.changed)),
                  testCase.blobs);
    }
}

TEST(TemporalCoherenceAuditorTest, IdenticalFramesAreFrozenAndFailingFramesComeFirst)
{
    const platform::image::RGBA8Image grey128 = flat(64, 36, grey(128));
    // Frames of a single grey have no range and no gradient, so each fails its own audit, and zero
    // distance between them makes both temporal steps frozen.
    const TeskTemporalRealismReportV1310 report =
        Auditor::auditTemporalSequence(grey128, grey128, grey128, "shot");
    EXPECT_EQ(report.featureDistancePreToImpact, 0);
    EXPECT_EQ(report.featureDistanceImpactToPost, 0);
    EXPECT_EQ(report.largeDeltaBlobCountInUpperImpactZone, 0);
    const std::string frameTexts =
        ": FLAT_DYNAMIC_RANGE_0.00,FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0000";
    // Per-frame violations come first, in pre, impact, post order, each prefixed with the name
    // plus _T0_pre, _T1_impact or _T2_post. The temporal violations follow.
    EXPECT_EQ(report.violations, (std::vector<std::string>{
                                     "shot_T0_pre" + frameTexts,
                                     "shot_T1_impact" + frameTexts,
                                     "shot_T2_post" + frameTexts,
                                     "FROZEN_IMPACT_FRAME_NO_VISUAL_CHANGE_D01_0.0000",
                                     "FROZEN_POST_FRAME_NO_PHYSICS_SETTLE_D12_0.0000",
                                 }));
    ASSERT_EQ(report.frameReports.size(), 3U);
    EXPECT_EQ(report.frameReports[2].imageName, "shot_T2_post");
    EXPECT_FALSE(report.passed);
}

TEST(TemporalCoherenceAuditorTest, DistanceRulesAndLargeBlobRule)
{
    // A textured scene, the same scene with a small bright patch in the upper half, and one
    // with four large patches.
    const auto scene = [](const std::vector<Region>& patches) {
        return picture(192, 108, [&](std::uint32_t column, std::uint32_t row) {
            for (const Region& patch : patches) {
                if (patch.contains(column, row)) {
                    return white;
                }
            }
            // The level runs from 40 to 189 across the picture, with green at half that plus 30
            // and blue fixed at 90. This gives the scene texture and range, so single frames pass
            // their own audits.
            const auto level = static_cast<std::uint8_t>(40 + (column * 3 + row * 5) % 150);
            return Pixel{level, static_cast<std::uint8_t>(level / 2 + 30), 90, 255};
        });
    };
    const auto pre = scene({});
    const auto impact = scene({{20, 10, 12, 8}});
    // The post frame shifts the patch by (4, 2), so impact and post still differ.
    const auto post = scene({{24, 12, 12, 8}});
    const TeskTemporalRealismReportV1310 settled =
        Auditor::auditTemporalSequence(pre, impact, post, "hit");
    // The test brackets a small change between 0.005 and 1.35.
    EXPECT_GT(settled.featureDistancePreToImpact, 0.005F);
    EXPECT_LT(settled.featureDistancePreToImpact, 1.35F);
    EXPECT_GT(settled.featureDistanceImpactToPost, 0.005F);
    EXPECT_EQ(settled.largeDeltaBlobCountInUpperImpactZone, 0);
    EXPECT_TRUE(settled.passed) << ::testing::PrintToString(settled.violations);

    // Four 40 × 20 white patches in the top rows give four large blobs and the duplicate-cluster
    // violation.
    const auto burst = scene({{0, 0, 40, 20}, {50, 0, 40, 20}, {100, 0, 40, 20}, {150, 0, 40, 20}});
    const TeskTemporalRealismReportV1310 popped =
        Auditor::auditTemporalSequence(pre, burst, post, "pop");
    EXPECT_EQ(popped.largeDeltaBlobCountInUpperImpactZone, 4);
    EXPECT_NE(std::find(popped.violations.begin(), popped.violations.end(),
                        "SUSPICIOUS_DUPLICATE_LARGE_SILHOUETTE_CLUSTER_BLOBS_4"),
              popped.violations.end());

    // An inverted scene is the plainest unrelated one: its print points the other way.
    const auto inverted = picture(192, 108, [&](std::uint32_t column, std::uint32_t row) {
        // Reads the pre frame in row-major RGBA order: four bytes per pixel, 192 pixels per row.
        const std::uint8_t* pixel = &pre.pixels[(std::size_t{row} * 192 + column) * 4];
        return Pixel{static_cast<std::uint8_t>(255 - pixel[0]),
                     static_cast<std::uint8_t>(255 - pixel[1]),
                     static_cast<std::uint8_t>(255 - pixel[2]), 255};
    });
    const TeskTemporalRealismReportV1310 cut =
        Auditor::auditTemporalSequence(pre, inverted, inverted, "cut");
    EXPECT_GT(cut.featureDistancePreToImpact, 1.35F);
    ASSERT_FALSE(cut.violations.empty());
    EXPECT_TRUE(cut.violations.front().starts_with("TEMPORAL_DISCONTINUITY_OR_CORRUPTION_D01_"));
    EXPECT_EQ(cut.violations.back(), "FROZEN_POST_FRAME_NO_PHYSICS_SETTLE_D12_0.0000");

    // Encoding to JSON and decoding it back must give an equal report.
    EXPECT_EQ(
        temporalReportFromJSON(platform::json::decode(platform::json::encodePretty(toJSON(cut)))),
        cut);
}

TEST(TemporalCoherenceAuditorTest, FramesWithoutAPrintCountAsChanged)
{
    const platform::image::RGBA8Image empty;
    // A frame with no pixels gets a fixed distance of 0.15, which is above the 0.005 the tests use
    // for a visible change. Two empty frames give no blobs.
    EXPECT_EQ(Auditor::computeFeaturePrintDistance(empty, flat(8, 8, grey(3))), 0.15F);
    EXPECT_EQ(Auditor::countLargeImpactDeltaBlobs(empty, empty), 0);
}

} // namespace
