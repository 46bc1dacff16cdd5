// Text recognition on the real HUD, composited over a frame as the live-device check and the
// store screenshots do, in English and in Hindi (Devanagari).

#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"
#include "asset-io/qa/VollarySubmissionMediaForge.h"
#include "asset-io/qa/VollaryVisionOCRAuditor.h"

#include "platform/vision/TextRecognition.h"

#include "TestWorld.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <string>
#include <vector>

namespace {

using platform::vision::RecognizedText;

// A dark table-coloured gradient the size of a small frame.
platform::image::RGBA8Image tableFrame(std::uint32_t width, std::uint32_t height)
{
    platform::image::RGBA8Image image{width, height, {}};
    image.pixels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Red rises from 40 to at most 99 across the width and green from 50 to at most 89
            // down the height, because integer division stops short of the top value; blue is
            // fixed at 70.
            const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(40 + 60 * x / width),
                                           static_cast<std::uint8_t>(50 + 40 * y / height), 70,
                                           255};
            image.pixels.insert(image.pixels.end(), pixel, pixel + 4);
        }
    }
    return image;
}

class RenderedHUDTextRecognitionTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::vision::textRecognitionAvailable()) {
            // Skips, rather than fails, on machines without the recogniser or its language data.
            GTEST_SKIP() << "Tesseract or its language data is not installed";
        }
    }

    platform::image::RGBA8Image hudFrame(VollaryLanguage language) const
    {
        const VollaryHUDViewState state(m_world, language);
        // Composites the live HUD for this world and language over a 1280 × 720 table frame.
        auto image = VollarySubmissionMediaForge::compositeLiveHUD(
            tableFrame(1280, 720), state, 2, VollarySubmissionMediaForge::CompositeAlpha::opaque);
        // EXPECT rather than ASSERT, since an ASSERT cannot return a value. On failure an empty
        // image is returned and the caller's checks then fail.
        EXPECT_TRUE(image.has_value());
        return image.value_or(platform::image::RGBA8Image{});
    }

    // Returns the first line whose text contains `part` anywhere in it, or nullptr. The pointer
    // refers into `lines`, so it is valid only while that vector lives.
    static const RecognizedText* find(const std::vector<RecognizedText>& lines,
                                      const std::string& part)
    {
        const auto found =
            std::find_if(lines.begin(), lines.end(), [&](const RecognizedText& line) {
                return line.text.find(part) != std::string::npos;
            });
        return found == lines.end() ? nullptr : &*found;
    }

    TestWorld m_world{TestWorld::passAndPlayMode};
};

TEST_F(RenderedHUDTextRecognitionTest, ReadsTheEnglishHUDWithItsBoxes)
{
    const std::vector<RecognizedText> lines =
        platform::vision::recognizeText(hudFrame(VollaryLanguage::english));
    // The banner sits above the centre, the realm name in the bottom dock's left half.
    const RecognizedText* banner = find(lines, "Player 1's Turn");
    ASSERT_NE(banner, nullptr) << testing::PrintToString(lines.size());
    EXPECT_GT(banner->y, 0.5);
    EXPECT_LT(banner->y + banner->height, 0.9);
    // The banner's horizontal centre must be within 0.05 of the frame's middle.
    EXPECT_NEAR(banner->x + banner->width / 2, 0.5, 0.05);
    EXPECT_GT(banner->confidence, 0.6);
    const RecognizedText* realm = find(lines, "Daylight Test Realm");
    ASSERT_NE(realm, nullptr);
    EXPECT_LT(realm->y, 0.2);
    EXPECT_LT(realm->x, 0.5);
    // Every box must lie inside the unit square, with 1e-9 of slack for rounding at the edges.
    for (const RecognizedText& line : lines) {
        EXPECT_GE(line.x, 0);
        EXPECT_LE(line.x + line.width, 1 + 1e-9);
        EXPECT_GE(line.y, 0);
        EXPECT_LE(line.y + line.height, 1 + 1e-9);
    }
}

TEST_F(RenderedHUDTextRecognitionTest, ReadsTheHindiHUDInDevanagari)
{
    const TeskDeepVisionOCRReportV1310 report = TeskDeepVisionOCRRealismCriticV1310::auditImage(
        hudFrame(VollaryLanguage::hindi), "hud_hi.png", ConsumerCopyCleanliness::enforced, 2.6,
        0.16, DiegeticWorldEdgeSigns::allowed);
    const auto holds = [&](const std::string& part) {
        return std::any_of(
            report.recognizedStrings.begin(), report.recognizedStrings.end(),
            [&](const std::string& text) { return text.find(part) != std::string::npos; });
    };
    // The game's Hindi title and the HUD's own Hindi "your turn".
    EXPECT_TRUE(holds("परीक्षण")) << testing::PrintToString(report.recognizedStrings);
    EXPECT_TRUE(holds("बारी")) << testing::PrintToString(report.recognizedStrings);
    // The Hindi HUD must leak no forbidden jargon under the enforced copy rules.
    EXPECT_TRUE(report.forbiddenJargonLeaks.empty());
}

TEST_F(RenderedHUDTextRecognitionTest, SelfTestsCatchTheirTraps)
{
    const OCRSelfTestResult selfTest = TeskDeepVisionOCRRealismCriticV1310::runSelfTestTrapCheck();
    EXPECT_TRUE(selfTest.caughtDefects);
    EXPECT_FALSE(selfTest.report.passed);
    ASSERT_GE(selfTest.report.forbiddenJargonLeaks.size(), 2U);
    EXPECT_TRUE(selfTest.report.forbiddenJargonLeaks[0].starts_with("METAL 4 in"));
    EXPECT_TRUE(selfTest.report.forbiddenJargonLeaks[1].starts_with("TODO in"));
    // The dim second line is found by the stretched reading and fails the contrast rule.
    EXPECT_GE(selfTest.report.lowContrastBoxes, 1)
        << testing::PrintToString(selfTest.report.recognizedStrings);

    // The older auditor's synthetic trap must be caught as well.
    EXPECT_TRUE(VollaryVisionOCRAuditor::verifySyntheticTrapCaught());
}

TEST_F(RenderedHUDTextRecognitionTest, RecognitionRunsOnSeveralThreadsAtOnce)
{
    const platform::image::RGBA8Image frame = hudFrame(VollaryLanguage::english);
    std::vector<std::vector<RecognizedText>> results(2);
    {
        // The jthreads join when this block ends, so both results are complete before they are
        // read. Each thread writes only its own element, and the frame is only read.
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&frame, &result] {
                result = platform::vision::recognizeText(
                    frame, {.level = platform::vision::RecognitionLevel::fast});
            });
        }
    }
    ASSERT_FALSE(results[0].empty());
    // Two runs on the same frame at the same time must agree on the number of lines and on every
    // line's text, in order.
    ASSERT_EQ(results[0].size(), results[1].size());
    for (std::size_t index = 0; index < results[0].size(); ++index) {
        EXPECT_EQ(results[0][index].text, results[1][index].text);
    }
}

} // namespace
