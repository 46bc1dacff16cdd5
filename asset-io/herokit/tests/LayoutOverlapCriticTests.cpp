// The layout overlap critic: its rules on hand-made boxes, the order of its two readings, and
// real recognition of frames drawn here with known text, overlaps and clipped edges.

#include "asset-io/herokit/TeskVisionLayoutOverlapCriticV1075.h"

#include "platform/draw/Canvas.h"

#include <gtest/gtest.h>

using Critic = TeskVisionLayoutOverlapCriticV1075;
using platform::vision::RecognitionLevel;

namespace {

// Boxes are in normalized frame coordinates, 0.2 wide and 0.1 high unless given.
TeskVisionTextBoxV1075 box(std::string text, double x, double y, double width = 0.2,
                           double height = 0.1)
{
    return {std::move(text), x, y, width, height};
}

struct DrawnLine {
    std::string_view text;
    double x;
    double baseline;
    double size;
};

// Each line is drawn in bold sans at its pixel x and baseline, near-black on an off-white ground.
platform::image::RGBA8Image drawnFrame(std::uint32_t width, std::uint32_t height,
                                       const std::vector<DrawnLine>& lines)
{
    platform::draw::Canvas canvas(width, height);
    canvas.fill({0.96, 0.96, 0.94, 1.0});
    for (const DrawnLine& line : lines) {
        canvas.fillText(
            line.text,
            {.family = "Sans", .weight = platform::draw::FontWeight::bold, .size = line.size},
            {0.05, 0.05, 0.08, 1.0}, {line.x, line.baseline});
    }
    return canvas.toRGBA8Image();
}

class RecognizingCritic : public ::testing::Test {
protected:
    // Skips instead of failing where the platform recognizer or its language data is missing.
    void SetUp() override
    {
        if (!platform::vision::textRecognitionAvailable()) {
            GTEST_SKIP() << "the text recognizer or its language data is not installed";
        }
    }
};

} // namespace

TEST(LayoutOverlapCritic, JudgesOverlapsEdgesAndJargon)
{
    struct Case {
        const char* what;
        std::vector<TeskVisionTextBoxV1075> boxes;
        ConsumerCopyCheck consumerCopy;
        std::int64_t overlaps;
        std::int64_t clipped;
        std::vector<std::string> leaks;
    };
    // Edge band: a left edge at x 0.001 is clipped and one at 0.002 is not; a top at 0.8 + 0.1985
    // = 0.9985 is clipped. Boxes sharing only the edge x 0.3 do not overlap; three mutually
    // overlapping boxes give all 3 pairs.
    const Case cases[] = {
        {"no text", {}, ConsumerCopyCheck::enforced, 0, 0, {}},
        {"left edge in the band", {box("Play", 0.001, 0.5)}, ConsumerCopyCheck::off, 0, 1, {}},
        {"left edge on the band", {box("Play", 0.002, 0.5)}, ConsumerCopyCheck::off, 0, 0, {}},
        {"top edge in the band",
         {box("Play", 0.5, 0.8, 0.2, 0.1985)},
         ConsumerCopyCheck::off,
         0,
         1,
         {}},
        // Intersection 0.0025 over union 0.0375: 0.0667, one pair.
        {"two overlapping",
         {box("A", 0.1, 0.1), box("B", 0.15, 0.15)},
         ConsumerCopyCheck::off,
         1,
         0,
         {}},
        {"touching", {box("A", 0.1, 0.1), box("B", 0.3, 0.1)}, ConsumerCopyCheck::off, 0, 0, {}},
        {"three mutual",
         {box("A", 0.1, 0.1), box("B", 0.12, 0.12), box("C", 0.14, 0.11)},
         ConsumerCopyCheck::off,
         3,
         0,
         {}},
        {"jargon in order",
         {box("TTFT tok/s", 0.1, 0.1), box("Metal 4 ready", 0.1, 0.5), box("METAL4", 0.5, 0.5)},
         ConsumerCopyCheck::enforced,
         0,
         0,
         {"TTFT in 'TTFT tok/s'", "TOK/S in 'TTFT tok/s'", "METAL 4 in 'Metal 4 ready'"}},
        {"jargon allowed", {box("TTFT 42ms", 0.1, 0.1)}, ConsumerCopyCheck::off, 0, 0, {}},
    };
    // Leaks are listed box by box, then term by term, with the term upper-cased; METAL4 without a
    // space is not flagged, and with the check off nothing is.
    for (const Case& testCase : cases) {
        const TeskVisionCriticReportV1075 report =
            Critic::judge(testCase.boxes, "frame.png", testCase.consumerCopy);
        SCOPED_TRACE(testCase.what);
        // Every input box counts as recognized text, whatever is found in it.
        EXPECT_EQ(report.recognizedTextCount, static_cast<std::int64_t>(testCase.boxes.size()));
        EXPECT_EQ(report.overlapPairsDetected, testCase.overlaps);
        EXPECT_EQ(report.edgeClippedBoxes, testCase.clipped);
        EXPECT_EQ(report.forbiddenJargonLeaks, testCase.leaks);
        // The gate passes only with no overlap, no clipped box and no leak.
        EXPECT_EQ(report.passedCleanLayoutGate,
                  testCase.overlaps == 0 && testCase.clipped == 0 && testCase.leaks.empty());
    }
}

TEST(LayoutOverlapCritic, OverlapCountsOnlyAboveTheThreshold)
{
    // Shifted by 0.49 the boxes share 0.005 of 0.495 (0.0101); by 0.48, 0.01 of 0.49 (0.0204).
    const TeskVisionCriticReportV1075 below = Critic::judge(
        {box("A", 0.0, 0.0, 0.5, 0.5), box("B", 0.49, 0.0, 0.5, 0.5)}, "f", ConsumerCopyCheck::off);
    const TeskVisionCriticReportV1075 above = Critic::judge(
        {box("A", 0.0, 0.0, 0.5, 0.5), box("B", 0.48, 0.0, 0.5, 0.5)}, "f", ConsumerCopyCheck::off);
    // So the counting threshold lies between about 1% and 2% of the union.
    EXPECT_EQ(below.overlapPairsDetected, 0);
    EXPECT_EQ(above.overlapPairsDetected, 1);
}

TEST(LayoutOverlapCritic, ReadsFastOnlyWhenTheAccurateReadingFindsNothing)
{
    std::vector<RecognitionLevel> readings;
    // A stub recognizer that logs each level it is asked for; when told to, its accurate reading
    // returns one word and one empty line.
    const auto recognizer = [&](bool accurateFinds) {
        return
            [&readings, accurateFinds](const platform::image::RGBA8Image&, RecognitionLevel level) {
                readings.push_back(level);
                std::vector<platform::vision::RecognizedText> lines;
                if (level == RecognitionLevel::accurate && accurateFinds) {
                    lines.push_back({"Roll", 0.4, 0.4, 0.1, 0.05, 0.9});
                    lines.push_back({"", 0.6, 0.4, 0.1, 0.05, 0.9});
                }
                return lines;
            };
    };
    // A 1 by 1 opaque black frame: the stub ignores the pixels.
    const platform::image::RGBA8Image frame{1, 1, {0, 0, 0, 255}};
    const auto found = Critic::auditImage(frame, "found", ConsumerCopyCheck::off, recognizer(true));
    EXPECT_EQ(readings, std::vector{RecognitionLevel::accurate});
    // The empty line is left out of the recognized strings.
    EXPECT_EQ(found.recognizedStrings, std::vector<std::string>{"Roll"});

    readings.clear();
    const auto empty =
        Critic::auditImage(frame, "empty", ConsumerCopyCheck::off, recognizer(false));
    EXPECT_EQ(readings, (std::vector{RecognitionLevel::accurate, RecognitionLevel::fast}));
    // When both readings find nothing, the frame has no text and passes the gate.
    EXPECT_EQ(empty.recognizedTextCount, 0);
    EXPECT_TRUE(empty.passedCleanLayoutGate);
}

// The built-in trap image must fail the gate, with TTFT reported before METAL 4.
TEST_F(RecognizingCritic, SelfTestCatchesTheJargonTrap)
{
    const auto [caught, report] = Critic::runSelfTestTrapCheck();
    EXPECT_TRUE(caught);
    EXPECT_EQ(report.imageName, "synthetic_jargon_trap");
    EXPECT_FALSE(report.passedCleanLayoutGate);
    ASSERT_GE(report.forbiddenJargonLeaks.size(), 2u)
        << ::testing::PrintToString(report.recognizedStrings);
    EXPECT_TRUE(report.forbiddenJargonLeaks[0].starts_with("TTFT in '"));
    EXPECT_TRUE(report.forbiddenJargonLeaks[1].starts_with("METAL 4 in '"));
}

TEST_F(RecognizingCritic, ACleanDrawnFramePasses)
{
    // Two well-separated lines of plain words are read whole and pass with the jargon check on.
    const auto clean = Critic::auditImage(
        drawnFrame(800, 300, {{"Backgammon", 60, 110, 40}, {"Roll the dice", 60, 220, 40}}),
        "clean", ConsumerCopyCheck::enforced);
    EXPECT_TRUE(clean.passedCleanLayoutGate) << ::testing::PrintToString(clean.recognizedStrings);
    EXPECT_EQ(clean.recognizedTextCount, 2);
}

// Labels 48 pixels high in bold, near-black on an off-white ground: at that height and contrast
// the recognizer reads each line whole, so the verdict turns on where the labels stand rather
// than on a misreading. Overlapping, the second label is set 40 pixels below the first (less
// than its own height of about 47) and shifted right, so that its capitals reach up among the
// first label's descenders, as labels stacked without enough leading do. Labels pushed further
// into each other are read as one garbled line, one box that overlaps nothing.
TEST_F(RecognizingCritic, DrawnLabelsFailWhenTheyOverlapAndPassApart)
{
    struct Case {
        const char* what;
        double secondBaseline;
        std::int64_t overlaps;
    };
    // The first baseline is 110: at 250 the labels stand 140 pixels apart, well over a label's
    // height, and at 150 the second climbs into the first.
    const Case cases[] = {
        {"apart", 250, 0},
        {"overlapping", 150, 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const TeskVisionCriticReportV1075 report = Critic::auditImage(
            drawnFrame(960, 320,
                       {{"Playing today", 60, 110, 48},
                        {"Double the stakes", 280, testCase.secondBaseline, 48}}),
            testCase.what, ConsumerCopyCheck::enforced);
        // Both lines are read whole in both cases, so the verdict differs only through where the
        // boxes stand.
        EXPECT_EQ(report.recognizedStrings,
                  (std::vector<std::string>{"Playing today", "Double the stakes"}));
        EXPECT_EQ(report.overlapPairsDetected, testCase.overlaps);
        // Neither label comes near the frame edge.
        EXPECT_EQ(report.edgeClippedBoxes, 0);
        EXPECT_EQ(report.passedCleanLayoutGate, testCase.overlaps == 0);
    }
}
