/*
 * Exercises the on-screen text critic on recognised text boxes, one rule at a time: overlap, safe
 * area, contrast, central clutter and developer jargon. With a layer that marks which pixels the
 * program drew, it also checks which boxes the box rules judge and whether each drawn line was
 * read back. Boxes are fractions of the frame, and the cases treat a small y as the bottom edge.
 * The audit helper fixes enforced copy cleanliness, a contrast floor of 2.6 and a clutter limit of
 * 0.16, and leaves the diegetic setting, the picture and the limit free, so a case can switch off
 * every rule but the one under test. The last test checks the engine's simpler text auditor.
 */
#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"
#include "asset-io/qa/VollaryVisionOCRAuditor.h"

#include "platform/json/Json.h"

#include "RealismFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace RealismFixtures;
using platform::vision::RecognizedText;
using Boxes = std::vector<RecognizedText>;
using Texts = std::vector<std::string>;
namespace Critic = TeskDeepVisionOCRRealismCriticV1310;

RecognizedText box(double x, double y, double width, double height, std::string text = "Play")
{
    // Coordinates and size in frame fractions, a confidence of 0.9, and "Play" unless the test
    // gives other text.
    return {std::move(text), x, y, width, height, 0.9};
}

// A white picture with black text-sized bars where the boxes are, so that every box has
// contrast; 200 × 100 pixels.
const platform::image::RGBA8Image& contrastPicture()
{
    // Columns alternate two black and two white, so any box at least four pixels wide holds both
    // colours; the picture is built once and shared by every call.
    static const platform::image::RGBA8Image picture =
        RealismFixtures::picture(200, 100, [](std::uint32_t column, std::uint32_t) {
            return column % 4 < 2 ? black : white;
        });
    return picture;
}

TeskDeepVisionOCRReportV1310
audit(const Boxes& boxes, DiegeticWorldEdgeSigns diegetic = DiegeticWorldEdgeSigns::notAllowed,
      const platform::image::RGBA8Image& image = contrastPicture(), double maxClutter = 0.16)
{
    // The contrast floor of 2.6 is the threshold the contrast tests straddle.
    return Critic::auditRecognizedText(image, boxes, "frame.png", ConsumerCopyCleanliness::enforced,
                                       2.6, maxClutter, diegetic);
}

TEST(OnScreenTextRulesTest, ANoTextFramePassesWithNeutralFigures)
{
    // With no boxes the figures are neutral: contrast 21, the black-on-white maximum, and no
    // clutter.
    const TeskDeepVisionOCRReportV1310 report = audit({});
    EXPECT_EQ(report.recognizedCount, 0);
    EXPECT_EQ(report.minContrastRatio, 21);
    EXPECT_EQ(report.centralViewportClutterFraction, 0);
    EXPECT_TRUE(report.passed);
}

TEST(OnScreenTextRulesTest, OverlapPairsJustUnderAtAndOverTwoPercent)
{
    // Boxes of 51/512 each (0.5 high) sharing a strip 1/128 wide: intersection 1/256 and
    // union 50/256, an IoU of exactly 0.02 in binary; a strip a little narrower or wider
    // lies under or over it.
    struct Case {
        double shared;
        std::int64_t pairs;
    };
    // Allowing diegetic signs and a clutter limit of 1 leave the overlap rule alone to decide the
    // verdict. The exact-0.02 case shows that a pair counts only above the limit, not at it.
    for (const Case testCase : {Case{0.0077, 0}, Case{0.0078125, 0}, Case{0.0079, 1}}) {
        SCOPED_TRACE(testCase.shared);
        const double width = 51.0 / 256;
        const TeskDeepVisionOCRReportV1310 report = audit(
            {box(0.125, 0.25, width, 0.5), box(0.125 + width - testCase.shared, 0.25, width, 0.5)},
            DiegeticWorldEdgeSigns::allowed, contrastPicture(), 1);
        EXPECT_EQ(report.overlapPairs, testCase.pairs);
        EXPECT_EQ(report.passed, testCase.pairs == 0);
    }
    // Three boxes on top of one another are three pairs.
    EXPECT_EQ(audit({box(0.1, 0.1, 0.2, 0.1), box(0.11, 0.1, 0.2, 0.1), box(0.12, 0.1, 0.2, 0.1)})
                  .overlapPairs,
              3);
}

TEST(OnScreenTextRulesTest, SafeAreaJustInsideAndOutsideEachEdge)
{
    struct Case {
        const char* name;
        RecognizedText line;
        std::int64_t violations;
    };
    // Left edges at 0.004 violate and at 0.005 pass. Right edges, x + width (0.896 + 0.1 = 0.996),
    // violate at 0.996 and pass at 0.994. Bottom is y and top is y + height (0.946 + 0.05 =
    // 0.996).
    const Case cases[] = {
        {"left 0.004", box(0.004, 0.1, 0.1, 0.05), 1},
        {"left 0.005", box(0.005, 0.1, 0.1, 0.05), 0},
        {"right 0.996", box(0.896, 0.1, 0.1, 0.05), 1},
        {"right 0.994", box(0.894, 0.1, 0.1, 0.05), 0},
        {"bottom 0.004", box(0.1, 0.004, 0.1, 0.05), 1},
        {"top 0.996", box(0.1, 0.946, 0.1, 0.05), 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A single violation is enough to fail the strict audit.
        const TeskDeepVisionOCRReportV1310 strict = audit({testCase.line});
        EXPECT_EQ(strict.safeAreaViolations, testCase.violations);
        EXPECT_EQ(strict.passed, testCase.violations == 0);
        // In-world signs near the edge are counted but allowed.
        EXPECT_TRUE(audit({testCase.line}, DiegeticWorldEdgeSigns::allowed).passed);
    }
}

TEST(OnScreenTextRulesTest, ContrastEstimatesAndTheLowContrastRule)
{
    // A flat picture gives both levels equal: ratio 1, below 2.6.
    const auto flatGrey = flat(200, 100, grey(90));
    // The box is counted low and fails the strict audit; the next check shows that allowing
    // diegetic signs excuses low contrast too.
    const TeskDeepVisionOCRReportV1310 flatReport =
        audit({box(0.1, 0.1, 0.2, 0.2)}, DiegeticWorldEdgeSigns::notAllowed, flatGrey);
    EXPECT_DOUBLE_EQ(flatReport.minContrastRatio, 1.0);
    EXPECT_EQ(flatReport.lowContrastBoxes, 1);
    EXPECT_FALSE(flatReport.passed);
    EXPECT_TRUE(audit({box(0.1, 0.1, 0.2, 0.2)}, DiegeticWorldEdgeSigns::allowed, flatGrey).passed);

    // Black and white: (1.05) / (0.05) = 21.
    EXPECT_NEAR(audit({box(0.1, 0.1, 0.2, 0.2)}).minContrastRatio, 21, 1e-9);
    // A box of one pixel has fewer than 4 samples: 4.5, not low.
    const TeskDeepVisionOCRReportV1310 tiny =
        audit({box(0.5, 0.5, 0.004, 0.009)}, DiegeticWorldEdgeSigns::notAllowed, flatGrey);
    // In the 200 × 100 picture the box is 0.8 × 0.9 pixels, too few samples to measure, so the
    // reported ratio is 4.5, which clears the 2.6 floor.
    EXPECT_DOUBLE_EQ(tiny.minContrastRatio, 4.5);
    EXPECT_EQ(tiny.lowContrastBoxes, 0);

    // Grey 20 against grey 72 gives a ratio of 2.58, against 73 one of 2.61.
    struct Case {
        std::uint8_t bright;
        std::int64_t low;
    };
    // Alternating columns put both greys in the box in equal share, so the estimate sees exactly
    // these two levels.
    for (const Case testCase : {Case{72, 1}, Case{73, 0}}) {
        const auto twoTone = picture(200, 100, [&](std::uint32_t column, std::uint32_t) {
            return column % 2 == 0 ? grey(20) : grey(testCase.bright);
        });
        const TeskDeepVisionOCRReportV1310 report =
            audit({box(0.1, 0.1, 0.5, 0.5)}, DiegeticWorldEdgeSigns::notAllowed, twoTone);
        SCOPED_TRACE(report.minContrastRatio);
        EXPECT_EQ(report.lowContrastBoxes, testCase.low);
    }
}

TEST(OnScreenTextRulesTest, TheContrastEstimateTakesThe8thAnd92ndPercentiles)
{
    // 100 samples, one a pixel: the 92nd percentile is sample 91, the first white one.
    const auto whiteFromSample = [](int first) {
        return firstPixels(first, black, white);
    };
    EXPECT_NEAR(audit({box(0, 0, 1, 1)}, DiegeticWorldEdgeSigns::allowed, whiteFromSample(91))
                    .minContrastRatio,
                21, 1e-9);
    EXPECT_DOUBLE_EQ(audit({box(0, 0, 1, 1)}, DiegeticWorldEdgeSigns::allowed, whiteFromSample(92))
                         .minContrastRatio,
                     1.0);
    // The 8th percentile is sample 7, the last black one.
    EXPECT_NEAR(audit({box(0, 0, 1, 1)}, DiegeticWorldEdgeSigns::allowed, whiteFromSample(8))
                    .minContrastRatio,
                21, 1e-9);
    EXPECT_DOUBLE_EQ(audit({box(0, 0, 1, 1)}, DiegeticWorldEdgeSigns::allowed, whiteFromSample(7))
                         .minContrastRatio,
                     1.0);
}

TEST(OnScreenTextRulesTest, CentralClutterJustUnderAtAndOverTheLimit)
{
    // A box inside the zone covering a share f of its 0.2112 area.
    const auto covering = [](double share) {
        // Width 0.4 times height 0.2112 × share / 0.4 gives an area of 0.2112 × share, so the box
        // at (0.3, 0.3) covers exactly that share of the zone: 0.15 is under the 0.16 limit, 0.17
        // over it.
        const double height = 0.2112 * share / 0.4;
        return box(0.3, 0.3, 0.4, height);
    };
    EXPECT_NEAR(audit({covering(0.15)}).centralViewportClutterFraction, 0.15, 1e-12);
    EXPECT_TRUE(audit({covering(0.15)}).passed);
    EXPECT_FALSE(audit({covering(0.17)}).passed);
    // Equal to the limit passes.
    const TeskDeepVisionOCRReportV1310 atLimit = audit({covering(0.5)});
    EXPECT_TRUE(audit({covering(0.5)}, DiegeticWorldEdgeSigns::notAllowed, contrastPicture(),
                      atLimit.centralViewportClutterFraction)
                    .passed);
    // Touching the zone's border only does not count; a huge box is capped at 1.
    EXPECT_FALSE(audit({box(0.1, 0.3, 0.16, 0.1)}).centralViewportClutterFraction > 0);
    EXPECT_EQ(audit({box(0.0, 0.0, 1, 1)}).centralViewportClutterFraction, 1);
}

TEST(OnScreenTextRulesTest, JargonLeaksInTermOrder)
{
    struct Case {
        const char* text;
        Texts leaks;
    };
    const Case cases[] = {
        {"value: NaN", {"NAN in 'value: NaN'"}},
        {"banana", {}},
        {"nano", {}},
        {"nan-1", {"NAN in 'nan-1'"}},
        {"Todos", {"TODO in 'Todos'"}},
        {"METAL4", {}},
        {"fix later todo", {"TODO in 'fix later todo'"}},
        {"tok/s 120 metal 4 todo",
         {"TOK/S in 'tok/s 120 metal 4 todo'", "METAL 4 in 'tok/s 120 metal 4 todo'",
          "TODO in 'tok/s 120 metal 4 todo'"}},
        {"SwiftUI placeholder",
         {"SWIFTUI in 'SwiftUI placeholder'", "PLACEHOLDER in 'SwiftUI placeholder'"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const TeskDeepVisionOCRReportV1310 report =
            audit({box(0.1, 0.1, 0.1, 0.05, testCase.text)});
        EXPECT_EQ(report.forbiddenJargonLeaks, testCase.leaks);
        EXPECT_EQ(report.passed, testCase.leaks.empty());
        EXPECT_EQ(report.recognizedStrings, Texts{testCase.text});
    }
    // Without enforcement a frame full of jargon passes on its other rules.
    const TeskDeepVisionOCRReportV1310 lenient = Critic::auditRecognizedText(
        contrastPicture(), {box(0.1, 0.1, 0.1, 0.05, "TODO TODO")}, "x",
        ConsumerCopyCleanliness::notEnforced, 2.6, 0.16, DiegeticWorldEdgeSigns::notAllowed);
    EXPECT_TRUE(lenient.forbiddenJargonLeaks.empty());
    EXPECT_TRUE(lenient.passed);
    // A report survives encoding to pretty JSON and decoding back, unchanged.
    EXPECT_EQ(ocrReportFromJSON(platform::json::decode(platform::json::encodePretty(
                  toJSON(audit({box(0.1, 0.1, 0.1, 0.05, "tok/s")}))))),
              audit({box(0.1, 0.1, 0.1, 0.05, "tok/s")}));
}

TEST(OnScreenTextRulesTest, NonFiniteBoxesDoNotCrash)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    const TeskDeepVisionOCRReportV1310 report =
        audit({box(nan, 0.1, 0.1, 0.1), box(huge, -huge, huge, huge)});
    // Both boxes are still counted as recognised, whatever their coordinates.
    EXPECT_EQ(report.recognizedCount, 2);
}

// The left half of the contrast picture drawn by the program, the right half the world's.
DrawnTextLayer leftHalfDrawn(std::vector<DrawnTextLine> lines = {})
{
    // One coverage byte per pixel of the 200 × 100 picture, row by row; 255 marks drawn, 0 marks
    // the world.
    DrawnTextLayer layer{200, 100, std::vector<std::uint8_t>(200 * 100, 0), std::move(lines)};
    // Each row's first 100 bytes are set, so columns 0 to 99 are drawn.
    for (std::size_t row = 0; row < 100; ++row) {
        std::fill_n(layer.coverage.begin() + static_cast<std::ptrdiff_t>(row * 200), 100, 255);
    }
    return layer;
}

TeskDeepVisionOCRReportV1310 auditWithLayer(const Boxes& boxes, const DrawnTextLayer& layer)
{
    // Same settings as audit with the strict diegetic setting, plus the layer, so only the layer
    // decides which boxes are in-world.
    return Critic::auditRecognizedText(contrastPicture(), boxes, "frame.png",
                                       ConsumerCopyCleanliness::enforced, 2.6, 0.16,
                                       DiegeticWorldEdgeSigns::notAllowed, &layer);
}

TEST(OnScreenTextRulesTest, WithADrawnLayerTheBoxRulesJudgeOnlyTheProgramsText)
{
    const DrawnTextLayer layer = leftHalfDrawn();
    // Overlapping, at the edge, flat and cluttering the centre, all in the world's half.
    const auto flatGrey = flat(200, 100, grey(90));
    // All three boxes lie right of x = 0.5, over coverage 0: two of them overlap, the third
    // reaches y + height = 0.999, and the picture is flat grey.
    const Boxes world{box(0.6, 0.3, 0.3, 0.4, "AMMA"), box(0.62, 0.32, 0.3, 0.4, "PAN"),
                      box(0.55, 0.996, 0.1, 0.003, "f")};
    const TeskDeepVisionOCRReportV1310 inWorld =
        Critic::auditRecognizedText(flatGrey, world, "frame.png", ConsumerCopyCleanliness::enforced,
                                    2.6, 0.16, DiegeticWorldEdgeSigns::notAllowed, &layer);
    // With the layer they are in-world text. Every box rule skips them, the figures are those of
    // an empty frame, and the strings go to inWorldStrings.
    EXPECT_TRUE(inWorld.passed);
    EXPECT_EQ(inWorld.recognizedCount, 3);
    EXPECT_EQ(inWorld.overlapPairs, 0);
    EXPECT_EQ(inWorld.safeAreaViolations, 0);
    EXPECT_EQ(inWorld.lowContrastBoxes, 0);
    EXPECT_EQ(inWorld.centralViewportClutterFraction, 0);
    EXPECT_EQ(inWorld.minContrastRatio, 21);
    EXPECT_EQ(inWorld.inWorldStrings, (Texts{"AMMA", "PAN", "f"}));
    EXPECT_EQ(inWorld.recognizedStrings, inWorld.inWorldStrings);
    // Without the layer the same boxes fail on every rule.
    const TeskDeepVisionOCRReportV1310 whole =
        audit(world, DiegeticWorldEdgeSigns::notAllowed, flatGrey);
    EXPECT_FALSE(whole.passed);
    // Without the layer the same two boxes make one overlap pair, and nothing is in-world.
    EXPECT_EQ(whole.overlapPairs, 1);
    EXPECT_TRUE(whole.inWorldStrings.empty());

    // The same overlap inside the drawn half fails; a box half covered counts as drawn.
    EXPECT_EQ(
        auditWithLayer({box(0.1, 0.3, 0.2, 0.1), box(0.12, 0.32, 0.2, 0.1)}, layer).overlapPairs,
        1);
    // This pair spans 0.3 to 0.7, half on drawn columns, so both boxes count as drawn and their
    // overlap counts.
    EXPECT_EQ(
        auditWithLayer({box(0.3, 0.1, 0.4, 0.1), box(0.3, 0.12, 0.4, 0.1)}, layer).overlapPairs, 1);
    // Starting at 0.32 leaves 0.18 of the 0.4 width, under half, on drawn columns, so the pair is
    // in-world and no overlap is counted.
    EXPECT_EQ(
        auditWithLayer({box(0.32, 0.1, 0.4, 0.1), box(0.34, 0.12, 0.4, 0.1)}, layer).overlapPairs,
        0);

    // Jargon is developer text wherever it stands.
    const TeskDeepVisionOCRReportV1310 leak =
        auditWithLayer({box(0.7, 0.1, 0.2, 0.1, "TODO sign")}, layer);
    EXPECT_EQ(leak.forbiddenJargonLeaks, (Texts{"TODO in 'TODO sign'"}));
    EXPECT_FALSE(leak.passed);
}

TEST(OnScreenTextRulesTest, EveryDrawnLineMustBeReadBackAsDrawn)
{
    const DrawnTextLine turn{"Player to move", 0.05, 0.5, 0.3, 0.08, DrawnTextFit::whole};
    struct Case {
        const char* name;
        DrawnTextLine line;
        Boxes read;
        bool unread;
    };
    // A drawn line counts as read when a box near its place carries its words, allowing for
    // changed case or spacing, misread letters, a split over two boxes or a longer line around it.
    // It stays unread when no such box exists, when it is read only elsewhere, when the reading
    // ends cut short or with an ellipsis or dots, or when the layout marked it squeezed even
    // though it reads in full. A line holding only the separator is not required.
    const Case cases[] = {
        {"read as drawn", turn, {box(0.05, 0.5, 0.3, 0.08, "Player to move")}, false},
        {"read with case and spacing changed",
         turn,
         {box(0.06, 0.51, 0.28, 0.06, "PLAYER TOMOVE")},
         false},
        {"misread letters, as the recogniser misreads them",
         turn,
         {box(0.05, 0.5, 0.3, 0.08, "Plaver tomave")},
         false},
        {"read in two boxes",
         turn,
         {box(0.05, 0.5, 0.12, 0.08, "Player"), box(0.2, 0.5, 0.15, 0.08, "to move")},
         false},
        {"read inside a longer line",
         turn,
         {box(0.04, 0.5, 0.45, 0.08, "Backgammon: Player to move")},
         false},
        {"missing", turn, {}, true},
        {"read elsewhere only", turn, {box(0.05, 0.1, 0.3, 0.08, "Player to move")}, true},
        {"cut with an ellipsis",
         turn,
         {box(0.05, 0.5, 0.3, 0.08, "Player to mov\xE2\x80\xA6")},
         true},
        {"cut with dots", turn, {box(0.05, 0.5, 0.3, 0.08, "Player to mo...")}, true},
        {"cut short", turn, {box(0.05, 0.5, 0.3, 0.08, "Pla")}, true},
        {"squeezed by its layout",
         {"Player to move", 0.05, 0.5, 0.3, 0.08, DrawnTextFit::squeezed},
         {box(0.05, 0.5, 0.3, 0.08, "Player to move")},
         true},
        {"read with the recogniser's look-alikes",
         {"\xC2\xB7 50mm f/1.8", 0.05, 0.5, 0.3, 0.08, DrawnTextFit::whole},
         {box(0.0, 0.5, 0.36, 0.08, "+: BRIMMOCH TARVEL - som 1/1.8")},
         false},
        {"a neighbour's own dots are no cut",
         turn,
         {box(0.05, 0.57, 0.3, 0.08, "ROLLING DICE..."),
          box(0.05, 0.5, 0.3, 0.06, "Player to move")},
         false},
        {"a separator is not asked for",
         {"\xC2\xB7", 0.4, 0.5, 0.01, 0.08, DrawnTextFit::whole},
         {},
         false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const DrawnTextLayer layer = leftHalfDrawn({testCase.line});
        const TeskDeepVisionOCRReportV1310 report = auditWithLayer(testCase.read, layer);
        // The unread list names the drawn text itself, not the reading.
        EXPECT_EQ(report.unreadDrawnLines, testCase.unread ? Texts{testCase.line.text} : Texts{});
        EXPECT_EQ(report.passed, !testCase.unread);
    }
}

// The recogniser's habits on a clean HUD: one line read twice (whole and as its last part),
// and a box that takes in a symbol and the line below. Neither is an overlap; two lines the
// layout drew over each other are, whatever the reading.
TEST(OnScreenTextRulesTest, OneLineReadTwiceOrReadWideIsNoOverlap)
{
    const DrawnTextLine title{"BRIMMOCH TARVEL", 0.05, 0.8, 0.3, 0.08, DrawnTextFit::whole};
    const DrawnTextLine lens{"\xC2\xB7 50mm f/1.8", 0.36, 0.8, 0.12, 0.08, DrawnTextFit::whole};
    const DrawnTextLine action{"SOW BEST PIT", 0.1, 0.5, 0.3, 0.08, DrawnTextFit::whole};
    const DrawnTextLine hint{"Store = Bonus Turn", 0.1, 0.38, 0.3, 0.08, DrawnTextFit::whole};
    const DrawnTextLayer layer = leftHalfDrawn({title, lens, action, hint});
    // The title and the lens are read as one wide box, and the lens again alone; the tall box over
    // the action line also reaches into the hint's box below. None of these pairs counts, and the
    // misread "Tum" still matches the hint.
    const TeskDeepVisionOCRReportV1310 clean = auditWithLayer(
        {box(0.04, 0.8, 0.45, 0.08, "+: BRIMMOCH TARVEL - som 1/1.8"),
         box(0.38, 0.81, 0.1, 0.06, "50mm f/1.8"), box(0.05, 0.4, 0.35, 0.18, "EB SOW BEST PIT"),
         box(0.1, 0.38, 0.3, 0.08, "Store = Bonus Tum")},
        layer);
    EXPECT_EQ(clean.overlapPairs, 0) << testing::PrintToString(clean.unreadDrawnLines);
    EXPECT_TRUE(clean.unreadDrawnLines.empty()) << testing::PrintToString(clean.unreadDrawnLines);
    EXPECT_TRUE(clean.passed);
    EXPECT_EQ(clean.recognizedCount, 4);

    const DrawnTextLine first{"Double offered", 0.1, 0.5, 0.3, 0.1, DrawnTextFit::whole};
    const DrawnTextLine again{"Double offered", 0.12, 0.52, 0.3, 0.1, DrawnTextFit::whole};
    const TeskDeepVisionOCRReportV1310 planted = auditWithLayer(
        {box(0.1, 0.5, 0.3, 0.1, "Double offered"), box(0.12, 0.52, 0.3, 0.1, "Double offered")},
        leftHalfDrawn({first, again}));
    EXPECT_EQ(planted.overlapPairs, 1);
    EXPECT_FALSE(planted.passed);
}

TEST(EngineTextAuditorTest, CountsThresholdsAndVerdict)
{
    namespace TextAuditor = VollaryVisionOCRAuditor;
    // Three separated boxes pass, while the first two of them alone fail.
    const Boxes three{box(0.1, 0.1, 0.1, 0.05), box(0.4, 0.1, 0.1, 0.05), box(0.7, 0.1, 0.1, 0.05)};
    EXPECT_TRUE(TextAuditor::auditRecognizedText(three).passed);
    EXPECT_FALSE(TextAuditor::auditRecognizedText({three[0], three[1]}).passed);

    // Boxes of 13/256 each (0.5 high) sharing a strip 1/128 wide: an IoU of exactly 0.04.
    const double width = 13.0 / 128;
    // At exactly 0.04 no overlap is counted; a slightly wider strip gives one.
    for (const auto& [shared, overlaps] :
         {std::pair{0.0077, 0}, std::pair{0.0078125, 0}, std::pair{0.0079, 1}}) {
        const auto result = TextAuditor::auditRecognizedText(
            {box(0.125, 0.25, width, 0.5), box(0.125 + width - shared, 0.25, width, 0.5)});
        EXPECT_EQ(result.overlaps, overlaps) << shared;
    }
    // A box 0.003 from the left edge clips and one at 0.004 does not, a narrower margin than the
    // critic's, which flags 0.004.
    EXPECT_EQ(TextAuditor::auditRecognizedText({box(0.003, 0.5, 0.1, 0.1)}).clips, 1);
    EXPECT_EQ(TextAuditor::auditRecognizedText({box(0.004, 0.5, 0.1, 0.1)}).clips, 0);

    const auto leaks =
        TextAuditor::auditRecognizedText({box(0.1, 0.1, 0.3, 0.1, "INTERNAL TTFT METAL 4 DEBUG"),
                                          box(0.5, 0.5, 0.1, 0.1, "todo list")});
    EXPECT_EQ(leaks.leaks,
              (Texts{"TTFT in 'INTERNAL TTFT METAL 4 DEBUG'",
                     "METAL 4 DEBUG in 'INTERNAL TTFT METAL 4 DEBUG'",
                     "DEBUG in 'INTERNAL TTFT METAL 4 DEBUG'", "TODO in 'todo list'"}));
}

} // namespace
