/*
 * Checks the frame auditor's rules, their order and their thresholds. Each test builds a small
 * picture pixel by pixel with the RealismFixtures helpers, passes it to auditFrame, and reads the
 * report's violation texts, passed flag and per-measure fractions. The threshold cases use 10 × 10
 * pictures, so each pixel is one sample and a pixel count is a percentage. Violations are matched
 * by prefix through hasPrefix, so a case can check either that a rule fired at all or also the
 * value it printed. The last test covers empty and malformed images, reading a PNG from disk and a
 * JSON round trip of the report.
 */
#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include "RealismFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace RealismFixtures;
using Texts = std::vector<std::string>;
namespace Auditor = TeskVisualPhotorealismAuditorV1310;

// Vertical stripes two pixels wide of two greys a `step` apart: every interior grid cell sees
// a horizontal Sobel response of 4 × step / 255, so the score is step / 255.
Pixel stripe(std::uint32_t column, std::uint8_t low, std::uint8_t step)
{
    // Columns 0 and 1 of each group of four get `low` and columns 2 and 3 get low + step. For
    // example, low 60 and step 100 give 60, 60, 160, 160, and then the pattern repeats.
    return column % 4 < 2 ? grey(low) : grey(static_cast<std::uint8_t>(low + step));
}

// A textured mid-tone picture that passes every rule.
Pixel checker(std::uint32_t column, std::uint32_t)
{
    // Row is ignored. The greys 60 and 160 give a texture score of 100 / 255 ≈ 0.39 and a tonal
    // range of 100 levels (0.39), both far over the limits tested below, and a mean luma near
    // 0.43, well under the 0.72 washout limit.
    return stripe(column, 60, 100);
}

// Returns true as soon as any text starts with `prefix` and false for an empty list. A bare rule
// prefix asks only whether the rule fired; a longer prefix such as "HIGHLIGHT_BLOWOUT_6.0PCT" also
// pins the printed share.
bool hasPrefix(const Texts& texts, const std::string& prefix)
{
    for (const std::string& text : texts) {
        if (text.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// A uniform frame has zero tonal range and zero gradient, so every case ends with the two FLAT_
// rules. Comparing whole vectors also fixes the order across cases: blowout, overexposure, crushed
// blacks, dynamic range, magenta, then untextured.
TEST(PhotorealFrameAuditorTest, FlatFramesFailTheirRulesInOrder)
{
    struct Case {
        const char* name;
        Pixel colour;
        Texts violations;
    };
    const Case cases[] = {
        {"mid grey",
         grey(128),
         {"FLAT_DYNAMIC_RANGE_0.00", "FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0000"}},
        {"white",
         white,
         {"HIGHLIGHT_BLOWOUT_100.0PCT", "OVEREXPOSED_WASHED_OUT_FRAME_LUMA_1.00",
          "FLAT_DYNAMIC_RANGE_0.00", "FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0000"}},
        {"black",
         black,
         {"CRUSHED_BLACK_OR_BLANK_FRAME_100.0PCT", "FLAT_DYNAMIC_RANGE_0.00",
          "FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0000"}},
        {"magenta",
         magenta,
         {"FLAT_DYNAMIC_RANGE_0.00", "MISSING_TEXTURE_MAGENTA_SHADER_FAULT_100.0PCT",
          "FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0000"}},
        // Premultiplied decoding makes a transparent frame black.
        {"transparent white",
         {255, 255, 255, 0},
         {"CRUSHED_BLACK_OR_BLANK_FRAME_100.0PCT", "FLAT_DYNAMIC_RANGE_0.00",
          "FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0000"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The name passed in comes back unchanged in the report, whatever the colour.
        const auto report = Auditor::auditFrame(flat(64, 48, testCase.colour), "flat.png");
        EXPECT_EQ(report.violations, testCase.violations);
        EXPECT_FALSE(report.passed);
        EXPECT_EQ(report.imageName, "flat.png");
    }
    // Black carries no colour, so its saturation is exactly 0. Fully saturated magenta is a
    // computed double and is compared with DOUBLE_EQ against 1.
    EXPECT_EQ(Auditor::auditFrame(flat(64, 48, black), "").meanColorSaturation, 0);
    EXPECT_DOUBLE_EQ(Auditor::auditFrame(flat(64, 48, magenta), "").meanColorSaturation, 1);
}

TEST(PhotorealFrameAuditorTest, ATexturedFramePasses)
{
    const auto report = Auditor::auditFrame(picture(320, 240, checker), "checker");
    // On failure the message prints the list of violations that stopped the frame from passing.
    EXPECT_TRUE(report.passed) << ::testing::PrintToString(report.violations);
    EXPECT_EQ(report.width, 320);
    EXPECT_EQ(report.height, 240);
}

TEST(PhotorealFrameAuditorTest, ShareThresholdsJustUnderAtAndOver)
{
    struct Case {
        const char* name;
        platform::image::RGBA8Image image;
        const char* prefix;
        bool fails;
    };
    // 100 samples, so n pixels are a share of n / 100; the rest is a textured checker.
    const auto withFirst = [](int count, Pixel special) {
        return picture(10, 10, [=](std::uint32_t column, std::uint32_t row) {
            // row * 10 + column is the pixel's index in reading order, so the first `count` pixels
            // take `special`. Unlike firstPixels, the remainder is the textured checker, so the
            // other rules stay quiet.
            return static_cast<int>(row * 10 + column) < count ? special : checker(column, row);
        });
    };
    // Blowout and magenta fire only above a share (5% and 2%), so the case at the limit passes. A
    // grey of 250 counts as blown out. Magenta needs red and blue of at least 217 and green of at
    // most 38. The range printed as 0.24 is really 61 / 255 ≈ 0.239, which is under the limit, so
    // the rule compares the unrounded value.
    const Case cases[] = {
        {"blown-out 4%", withFirst(4, white), "HIGHLIGHT_BLOWOUT_", false},
        {"blown-out 5%", withFirst(5, white), "HIGHLIGHT_BLOWOUT_", false},
        {"blown-out 6%", withFirst(6, white), "HIGHLIGHT_BLOWOUT_6.0PCT", true},
        {"byte 250 is blown out", withFirst(6, grey(250)), "HIGHLIGHT_BLOWOUT_", true},
        {"byte 249 is not", withFirst(6, grey(249)), "HIGHLIGHT_BLOWOUT_", false},
        {"magenta 1%", withFirst(1, magenta), "MISSING_TEXTURE_", false},
        {"magenta 2%", withFirst(2, magenta), "MISSING_TEXTURE_", false},
        {"magenta 3%", withFirst(3, magenta), "MISSING_TEXTURE_MAGENTA_SHADER_FAULT_3.0PCT", true},
        {"magenta at its byte limits", withFirst(3, {217, 38, 217, 255}), "MISSING_TEXTURE_", true},
        {"green 39 is not magenta", withFirst(3, {217, 39, 217, 255}), "MISSING_TEXTURE_", false},
        {"red 216 is not magenta", withFirst(3, {216, 38, 217, 255}), "MISSING_TEXTURE_", false},
        {"crushed 79%", firstPixels(79, black, white), "CRUSHED_BLACK", false},
        {"crushed 80%", firstPixels(80, black, white), "CRUSHED_BLACK", false},
        {"crushed 81%", firstPixels(81, black, white), "CRUSHED_BLACK_OR_BLANK_FRAME_81.0PCT",
         true},
        {"grey 3 is crushed", firstPixels(81, grey(3), white), "CRUSHED_BLACK", true},
        {"grey 4 is not", firstPixels(81, grey(4), white), "CRUSHED_BLACK", false},
        // Mean luma 0.72 lies between grey 183 (0.718) and 184 (0.722).
        {"mean luma just under 0.72", flat(10, 10, grey(183)), "OVEREXPOSED_", false},
        {"mean luma just over 0.72", flat(10, 10, grey(184)),
         "OVEREXPOSED_WASHED_OUT_FRAME_LUMA_0.72", true},
        // A range of 0.24 lies between 61 and 62 grey levels.
        {"range just under 0.24", firstPixels(50, grey(100), grey(161)), "FLAT_DYNAMIC_RANGE_0.24",
         true},
        {"range just over 0.24", firstPixels(50, grey(100), grey(162)), "FLAT_DYNAMIC_RANGE_",
         false},
        // Of 100 sorted samples the 95th percentile is sample 94 and the 5th is sample 4.
        {"95 dark samples under the 95th percentile", firstPixels(95, grey(100), white),
         "FLAT_DYNAMIC_RANGE_0.00", true},
        {"94 dark samples under it", firstPixels(94, grey(100), white), "FLAT_DYNAMIC_RANGE_",
         false},
        {"4 dark samples below the 5th percentile", firstPixels(4, black, grey(100)),
         "FLAT_DYNAMIC_RANGE_0.00", true},
        {"5 dark samples reach it", firstPixels(5, black, grey(100)), "FLAT_DYNAMIC_RANGE_", false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The case name doubles as the image name, so it appears in any failure output.
        const auto report = Auditor::auditFrame(testCase.image, testCase.name);
        // For a case that should pass, hasPrefix must be false, so the test fails if the rule
        // fires at any value.
        EXPECT_EQ(hasPrefix(report.violations, testCase.prefix), testCase.fails)
            << ::testing::PrintToString(report.violations);
    }
}

TEST(PhotorealFrameAuditorTest, MicroTextureThresholdAndGridSize)
{
    const auto stripes = [](std::uint8_t step) {
        // A 40 × 40 picture of stripes starting at grey 100, so only the step changes the texture
        // score, which is step / 255.
        return picture(
            40, 40, [=](std::uint32_t column, std::uint32_t) { return stripe(column, 100, step); });
    };
    // 0.022 lies between a step of 5 (0.0196) and 6 (0.0235).
    EXPECT_TRUE(hasPrefix(Auditor::auditFrame(stripes(5), "").violations,
                          "FLAT_UNTEXTURED_POLYGONS_GRADIENT_0.0196"));
    EXPECT_FALSE(hasPrefix(Auditor::auditFrame(stripes(6), "").violations,
                           "FLAT_UNTEXTURED_POLYGONS_GRADIENT_"));

    // Two sample columns leave no interior: the score is 0 however busy the picture is.
    const auto narrow = Auditor::auditFrame(picture(2, 50, checker), "");
    EXPECT_EQ(narrow.microTextureGradientScore, 0);

    // 2400 × 1500 samples every 6th pixel: a dot off that grid is never seen.
    const auto large =
        Auditor::auditFrame(picture(2400, 1500,
                                    [](std::uint32_t column, std::uint32_t row) {
                                        // The white dots sit at offset 3 within each 6 × 6 block,
                                        // so no sample ever falls on one and the blown-out share
                                        // is exactly 0.
                                        return column % 6 == 3 && row % 6 == 3 ? white : grey(90);
                                    }),
                            "");
    EXPECT_EQ(large.blownOutWhiteFraction, 0);
    const auto onGrid =
        Auditor::auditFrame(picture(2400, 1500,
                                    [](std::uint32_t column, std::uint32_t row) {
                                        // With the dots on multiples of 6, all 400 × 250 samples
                                        // land on a white pixel, so the share is 1 even though
                                        // most pixels are grey.
                                        return column % 6 == 0 && row % 6 == 0 ? white : grey(90);
                                    }),
                            "");
    EXPECT_DOUBLE_EQ(onGrid.blownOutWhiteFraction, 1.0);
}

TEST(PhotorealFrameAuditorTest, EmptyAndUnreadableInputsDoNotCrash)
{
    const auto empty = Auditor::auditFrame(platform::image::RGBA8Image{}, "empty");
    // A picture with no pixels is reported as fully crushed and failing rather than throwing.
    EXPECT_EQ(empty.crushedBlackFraction, 1);
    EXPECT_FALSE(empty.passed);
    // A 30 × 30 header with only two bytes of pixel data is handled like an empty image.
    const auto malformed = Auditor::auditFrame(platform::image::RGBA8Image{30, 30, {1, 2}}, "bad");
    EXPECT_EQ(malformed.crushedBlackFraction, 1);

    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("photoreal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A missing file gives an empty optional, not an exception.
    EXPECT_FALSE(Auditor::auditPNG(folder / "missing.png").has_value());
    platform::image::writePNG(folder / "checker.png", picture(64, 64, checker));
    const auto fromFile = Auditor::auditPNG(folder / "checker.png");
    ASSERT_TRUE(fromFile.has_value());
    // The report keeps only the file name, without the folder.
    EXPECT_EQ(fromFile->imageName, "checker.png");
    // Encoding to pretty JSON, decoding and parsing back must give a report equal to the original,
    // field for field.
    EXPECT_EQ(photorealReportFromJSON(
                  platform::json::decode(platform::json::encodePretty(toJSON(*fromFile)))),
              *fromFile);
    std::filesystem::remove_all(folder);
}

} // namespace
