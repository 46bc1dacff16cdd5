/*
 * Tests the juice controller against worked numbers: its rest state, how a frame splits into
 * steps, how impact intensity is clamped, how impacts combine, a step-by-step decay table, the
 * hit-stop threshold, popup aging and capping, popup opacity, and how many changes each step
 * announces.
 */
#include "TallowickCreatorStudio/Juice/TeskGameFeelJuiceControllerV1030.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Controller = TeskGameFeelJuiceControllerV1030;

namespace {

// Collects the popup texts in list order, oldest first.
std::vector<std::string> popupTexts(const Controller& controller)
{
    std::vector<std::string> texts;
    for (const auto& popup : controller.popups.get()) {
        texts.push_back(popup.text);
    }
    return texts;
}

} // namespace

TEST(TeskGameFeelJuiceControllerV1030, StartsAtRest)
{
    const Controller controller;
    EXPECT_EQ(controller.trauma.get(), 0.0);
    EXPECT_EQ(controller.shakeOffset.get(), glm::dvec2(0.0));
    EXPECT_EQ(controller.shakeAngleDeg.get(), 0.0);
    EXPECT_EQ(controller.hitStopRemaining.get(), 0.0);
    EXPECT_EQ(controller.squashScaleX.get(), 1.0);
    EXPECT_EQ(controller.squashScaleY.get(), 1.0);
    EXPECT_TRUE(controller.popups->empty());
    EXPECT_EQ(controller.totalImpactCount.get(), 0);
    EXPECT_EQ(controller.lastClipStatus.get(), "");
    EXPECT_EQ(controller.elapsed(), 0.0);
}

TEST(TeskGameFeelJuiceControllerV1030, AStepAdvancesByItsFrameTimeAtLeastTheShortestStep)
{
    struct Case {
        double dt;
        double advance;
    };
    // Frames below 1/240 s, negative frames and NaN advance by 1/240 s. Frames up to 1.5 s advance
    // whole, and the sub-step helper caps a 10 s frame at 1.5 s.
    const Case cases[] = {
        {0.0, 1.0 / 240.0},
        {-1.0, 1.0 / 240.0},
        {1.0 / 480.0, 1.0 / 240.0},
        {1.0 / 240.0, 1.0 / 240.0},
        {0.016, 0.016},
        {0.05, 0.05},
        {std::nan(""), 1.0 / 240.0},
        // A slow frame is flown whole in steps of at most 0.05 s, up to a stall's cap.
        {0.2, 0.2},
        {0.33, 0.33},
        {1.5, 1.5},
        {10.0, 1.5},
    };
    for (const Case& testCase : cases) {
        Controller controller;
        controller.step(testCase.dt);
        EXPECT_NEAR(controller.elapsed(), testCase.advance, 1e-12) << testCase.dt;
    }
}

TEST(TeskGameFeelJuiceControllerV1030, ASlowFrameDecaysAndRelaxesAsItsStepsWouldOneByOne)
{
    // One frame of 0.2 s is four steps of 0.05 s: neither one step of 0.05 s nor one of 0.2 s,
    // whose relaxation would be complete at once.
    Controller slow;
    Controller stepped;
    for (Controller* controller : {&slow, &stepped}) {
        // Both get the same impact: trauma 0.85, a 0.12 s hit-stop, a squash of 1.28 by 0.76, and
        // one popup.
        controller->triggerImpact(1.0, 0.12, std::string("Hit"), 0, glm::dvec2(0.5));
    }
    EXPECT_FALSE(slow.step(0.2)) << "the hit-stop of 0.12 s ends within the frame";
    for (int step = 0; step < 4; ++step) {
        stepped.step(0.05);
    }
    // Trauma stays above the shake threshold for all of the 0.2 s, so it decays the full 1.9 × 0.2
    // = 0.38, down to 0.47.
    EXPECT_NEAR(slow.trauma.get(), 0.85 - 1.9 * 0.2, 1e-12);
    EXPECT_NEAR(slow.trauma.get(), stepped.trauma.get(), 1e-12);
    EXPECT_NEAR(slow.squashScaleX.get(), stepped.squashScaleX.get(), 1e-12);
    EXPECT_NEAR(slow.squashScaleY.get(), stepped.squashScaleY.get(), 1e-12);
    // The angles match because both controllers reach the same elapsed time, four times 0.05.
    EXPECT_NEAR(slow.shakeAngleDeg.get(), stepped.shakeAngleDeg.get(), 1e-12);
    ASSERT_EQ(slow.popups->size(), 1u);
    EXPECT_NEAR(slow.popups->front().age, 0.2, 1e-12);
}

TEST(TeskGameFeelJuiceControllerV1030, ImpactIntensityCountsFromOneTwentiethToOne)
{
    struct Case {
        double intensity;
        double trauma;
        double squashX;
        double squashY;
    };
    // Intensities below 0.05, negative ones included, count as 0.05: trauma 0.85 × 0.05 = 0.0425
    // and squash 1 + 0.28 × 0.05 = 1.014 by 1 − 0.24 × 0.05 = 0.988. Intensities above 1 and NaN
    // count as 1.
    const Case cases[] = {
        {0.01, 0.0425, 1.014, 0.988},
        {0.05, 0.0425, 1.014, 0.988},
        {0.5, 0.425, 1.14, 0.88},
        {1.0, 0.85, 1.28, 0.76},
        {3.0, 0.85, 1.28, 0.76},
        {-2.0, 0.0425, 1.014, 0.988},
        {std::numeric_limits<double>::quiet_NaN(), 0.85, 1.28, 0.76},
    };
    for (const Case& testCase : cases) {
        Controller controller;
        controller.triggerImpact(testCase.intensity, 0.0, std::nullopt, 0, glm::dvec2(0.5));
        EXPECT_DOUBLE_EQ(controller.trauma.get(), testCase.trauma) << testCase.intensity;
        EXPECT_DOUBLE_EQ(controller.squashScaleX.get(), testCase.squashX) << testCase.intensity;
        EXPECT_DOUBLE_EQ(controller.squashScaleY.get(), testCase.squashY) << testCase.intensity;
        EXPECT_EQ(controller.totalImpactCount.get(), 1);
        EXPECT_TRUE(controller.popups->empty());
    }
}

TEST(TeskGameFeelJuiceControllerV1030, ImpactsCapTraumaAndNeverShortenAHitStop)
{
    Controller controller;
    controller.triggerImpact(1.0, 0.2, std::nullopt, 0, glm::dvec2(0.0));
    controller.triggerImpact(1.0, 0.05, std::nullopt, 0, glm::dvec2(0.0));
    EXPECT_EQ(controller.trauma.get(), 1.0);
    // The 0.05 s hit-stop leaves the 0.2 s one standing.
    EXPECT_EQ(controller.hitStopRemaining.get(), 0.2);
    EXPECT_EQ(controller.totalImpactCount.get(), 2);
    // The squash is set by the latest impact, not accumulated.
    controller.triggerImpact(0.5, 0.3, std::nullopt, 0, glm::dvec2(0.0));
    EXPECT_DOUBLE_EQ(controller.squashScaleX.get(), 1.14);
    // A longer hit-stop does replace the shorter one.
    EXPECT_EQ(controller.hitStopRemaining.get(), 0.3);
}

TEST(TeskGameFeelJuiceControllerV1030, AFullImpactDecaysStepByStep)
{
    struct Row {
        double trauma;
        double shakeX;
        double shakeY;
        double angle;
        double squashX;
        double squashY;
        double hitStop;
        bool inHitStop;
    };
    // Steps of 1/60 s after an impact of intensity 1 with a 0.05 s hit-stop.
    const Row rows[] = {
        {0.8183333333333334, 12.531074201350593, 0.21033968322827987, 1.6448056204131327,
         1.2146666666666668, 0.8160000000000001, 0.03333333333333334, true},
        {0.7866666666666667, 6.21387931100452, -9.36726393411793, 1.4728390889376175,
         1.164577777777778, 0.8589333333333333, 0.016666666666666673, true},
        {0.7550000000000001, -7.661164800382126, -0.5401764463746012, -0.09392373733433891,
         1.1261762962962965, 0.8918488888888889, 0.0, false},
        {0.7233333333333335, -9.064642322283849, 7.952754723979237, -1.3372665148825713,
         1.0967351604938274, 0.9170841481481482, 0.0, false},
        {0.6916666666666669, 2.0259570238134295, 0.7602890535484852, -1.106411734119634,
         1.0741636230452676, 0.9364311802469136, 0.0, false},
        {0.6600000000000003, 8.598706382857072, -6.645566926291793, 0.14496940470549427,
         1.0568587776680385, 0.9512639048559671, 0.0, false},
        {0.6283333333333336, 2.5019864395088023, -0.8846379703433664, 1.0486673654682581,
         1.0435917295454962, 0.9626356603895748, 0.0, false},
    };
    // The first row worked through: the shake uses the pre-decay trauma 0.85 at elapsed 1/60, so x
    // = 0.85² × 18 × sin(78/60) ≈ 12.53. Trauma becomes 0.85 − 1.9/60 ≈ 0.8183, squash x becomes
    // 1.28 − 0.28 × 14/60 ≈ 1.2147, and the hit-stop becomes 0.05 − 1/60 ≈ 0.0333.
    Controller controller;
    controller.triggerImpact(1.0, 0.05, std::nullopt, 0, glm::dvec2(0.0));
    int stepNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("step " + std::to_string(++stepNumber));
        // The third step leaves the hit-stop at or near 0, below the threshold, so step() returns
        // false from then on.
        EXPECT_EQ(controller.step(1.0 / 60.0), row.inHitStop);
        EXPECT_NEAR(controller.trauma.get(), row.trauma, 1e-12);
        EXPECT_NEAR(controller.shakeOffset->x, row.shakeX, 1e-9);
        EXPECT_NEAR(controller.shakeOffset->y, row.shakeY, 1e-9);
        EXPECT_NEAR(controller.shakeAngleDeg.get(), row.angle, 1e-9);
        EXPECT_NEAR(controller.squashScaleX.get(), row.squashX, 1e-12);
        EXPECT_NEAR(controller.squashScaleY.get(), row.squashY, 1e-12);
        EXPECT_NEAR(controller.hitStopRemaining.get(), row.hitStop, 1e-12);
    }

    // A trauma of 0.85 is gone after about half a second, and the shake stops with it.
    for (int step = 0; step < 30; ++step) {
        controller.step(1.0 / 60.0);
    }
    // Trauma reaches 0 after about 0.85 / (1.9/60) ≈ 27 steps, well within these 37.
    EXPECT_EQ(controller.trauma.get(), 0.0);
    controller.step(1.0 / 60.0);
    EXPECT_EQ(controller.shakeOffset.get(), glm::dvec2(0.0));
    EXPECT_EQ(controller.shakeAngleDeg.get(), 0.0);
    // The squash remainder of 0.28 shrinks by a factor of (1 − 14/60) each step, which leaves
    // about 1e-5 after 38 steps.
    EXPECT_NEAR(controller.squashScaleX.get(), 1.0, 1e-4);
}

TEST(TeskGameFeelJuiceControllerV1030, TraumaAtOrBelowTheShakeThresholdStaysAndDoesNotShake)
{
    Controller controller;
    // Set directly below the 0.001 threshold, so the step skips both the shake and the decay.
    controller.trauma = 0.0005;
    controller.step(1.0 / 60.0);
    EXPECT_EQ(controller.trauma.get(), 0.0005);
    EXPECT_EQ(controller.shakeOffset.get(), glm::dvec2(0.0));
    EXPECT_EQ(controller.shakeAngleDeg.get(), 0.0);
}

TEST(TeskGameFeelJuiceControllerV1030, AHitStopHoldsUntilNoMoreThanATenthOfAMillisecondIsLeft)
{
    Controller controller;
    // A hit-stop of 0.0101 s leaves 0.0051 after the first 0.005 s step and 0.0001 after the
    // second, which is not above the threshold.
    controller.triggerImpact(0.5, 0.0101, std::nullopt, 0, glm::dvec2(0.0));
    EXPECT_TRUE(controller.step(0.005));
    EXPECT_FALSE(controller.step(0.005)) << "a tenth of a millisecond left is no hit-stop";
    EXPECT_NEAR(controller.hitStopRemaining.get(), 0.0001, 1e-12);
    EXPECT_GT(controller.hitStopRemaining.get(), 0.0);
    // A zero frame still advances by 1/240 s, which clears the remainder to 0.
    controller.step(0.0);
    EXPECT_EQ(controller.hitStopRemaining.get(), 0.0);
}

TEST(TeskGameFeelJuiceControllerV1030, PopupsRiseFadeAndTheNewestTwelveAreKept)
{
    Controller controller;
    // Thirteen impacts with popups push the first one out, leaving +2 to +13.
    for (int index = 1; index <= 13; ++index) {
        controller.triggerImpact(0.1, 0.0, "+" + std::to_string(index), 0xFF00FFu,
                                 glm::dvec2(0.25, 0.75));
    }
    ASSERT_EQ(controller.popups->size(), 12u);
    EXPECT_EQ(popupTexts(controller).front(), "+2") << "the oldest went";
    EXPECT_EQ(popupTexts(controller).back(), "+13");
    const auto& newest = controller.popups->back();
    EXPECT_EQ(newest.colorHex, 0xFF00FFu);
    EXPECT_EQ(newest.normalizedX, 0.25);
    EXPECT_EQ(newest.normalizedY, 0.75);
    EXPECT_EQ(newest.lifetime, 1.35);
    EXPECT_EQ(newest.age, 0.0);
    EXPECT_NE(controller.popups->front().id, newest.id);
    // The high nibble of byte 6 holds the UUID version.
    EXPECT_EQ(newest.id[6] >> 4, 4) << "a version 4 UUID";

    controller.step(0.05);
    EXPECT_DOUBLE_EQ(controller.popups->back().age, 0.05);
    // A popup rises at 0.085 per second, so y drops by 0.085 × 0.05 in this step.
    EXPECT_DOUBLE_EQ(controller.popups->back().normalizedY, 0.75 - 0.085 * 0.05);

    // 27 steps of 0.05 s reach the lifetime of 1.35 s: every popup is gone in that step.
    for (int step = 1; step < 26; ++step) {
        controller.step(0.05);
    }
    // After 26 steps the age is 1.30, still under 1.35, so all twelve remain.
    ASSERT_EQ(controller.popups->size(), 12u);
    // The 27th step brings the age to the lifetime, and the age >= lifetime rule removes every
    // popup.
    controller.step(0.05);
    EXPECT_TRUE(controller.popups->empty());
}

TEST(TeskGameFeelJuiceControllerV1030, PopupOpacityFollowsItsAge)
{
    // Opacity is 1 − age / lifetime: an age of 0.675 out of 1.35 gives 0.5, and an age of 2.0
    // clamps to 0.
    TeskJuiceFloatingPopupV1030 popup("x", 0, 0.5, 0.5, 1.35);
    EXPECT_EQ(popup.opacity(), 1.0);
    popup.age = 0.675;
    EXPECT_DOUBLE_EQ(popup.opacity(), 0.5);
    popup.age = 2.0;
    EXPECT_EQ(popup.opacity(), 0.0);

    // A zero lifetime falls back on the 0.01 floor, so opacity is still 1 at age 0.
    TeskJuiceFloatingPopupV1030 instant("now", 0, 0.5, 0.5, 0.0);
    EXPECT_EQ(instant.opacity(), 1.0);
    Controller controller;
    controller.triggerImpact(0.1, 0.0, "kept", 0, glm::dvec2(0.5));
    auto list = controller.popups.get();
    list.push_back(instant);
    controller.popups = list;
    // The zero-lifetime popup's age reaches 1/240, which is at least its lifetime, so it goes in
    // this step while the 1.35 s one stays.
    controller.step(1.0 / 240.0);
    EXPECT_EQ(popupTexts(controller), std::vector<std::string>{"kept"});
}

TEST(TeskGameFeelJuiceControllerV1030, EveryStepAnnouncesItsAssignmentsEvenAtRest)
{
    Controller controller;
    int changes = 0;
    // objectWillChange fires once per published assignment, whether or not the value changes.
    const auto subscription = controller.objectWillChange.connect([&] { ++changes; });
    controller.step(1.0 / 60.0);
    // Shake offset and angle, both squash scales and the popup list.
    EXPECT_EQ(changes, 5);

    // A 1/60 s frame is one sub-step, and while trauma and the hit-stop are positive that step
    // also assigns those two.
    controller.triggerImpact(1.0, 0.1, std::nullopt, 0, glm::dvec2(0.0));
    changes = 0;
    controller.step(1.0 / 60.0);
    EXPECT_EQ(changes, 7) << "and trauma and hit-stop while they last";
}
