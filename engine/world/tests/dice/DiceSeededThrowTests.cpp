#include "DiceTestSupport.h"
#include "engine/world/DiceFixedStep.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Long chains of seeded throws, each launched from where the previous one came to rest, as a
// match throws them.

namespace {

constexpr std::uint64_t seed = 0xB5120262600;
constexpr int throwCount = 300;
constexpr float throwSubStep = DiceFixedStep::subStepSeconds;
// Throws here rest after a little under two seconds; three leave room without hiding a throw
// that no longer settles on its own.
constexpr std::int64_t restBoundSubSteps = 180;

struct ThrowRecord {
    std::vector<VollaryDieBody> dice;
    std::int64_t subStepsToRest = 0;
    std::int64_t bounceCounter = 0;
    std::uint64_t randomState = 0;
};

// Steps every throw in whole 1/60 s steps until it rests, or gives up at the settle limit.
std::vector<ThrowRecord> throwInSubSteps(const DiceTray& tray)
{
    std::vector<VollaryDieBody> dice = restingDice(tray);
    Xorshift64Star random{seed};
    std::int64_t bounceCounter = 0;
    std::vector<ThrowRecord> records;
    for (int throwIndex = 0; throwIndex < throwCount; ++throwIndex) {
        launch(dice, tray, random);
        std::int64_t subSteps = 0;
        bool rested = false;
        while (!rested && subSteps < DiceFixedStep::settleLimitSubSteps) {
            ++subSteps;
            rested = VollaryDieBody::stepTrayPhysics(dice, throwSubStep, tray.center,
                                                     tray.halfExtents, tray.floorY, bounceCounter);
        }
        if (!rested) {
            VollaryDieBody::forceSettle(dice, tray.center, tray.halfExtents, tray.floorY);
        }
        records.push_back({dice, rested ? subSteps : -1, bounceCounter, random.state});
    }
    return records;
}

// Flies the same throws through the fixed-step driver with the given frame times.
std::vector<ThrowRecord> throwWithFrames(const DiceTray& tray,
                                         const std::function<float()>& nextFrameTime)
{
    std::vector<VollaryDieBody> dice = restingDice(tray);
    Xorshift64Star random{seed};
    std::int64_t bounceCounter = 0;
    DiceFixedStep driver;
    std::vector<ThrowRecord> records;
    for (int throwIndex = 0; throwIndex < throwCount; ++throwIndex) {
        launch(dice, tray, random);
        driver.reset();
        int restReports = 0;
        for (int frame = 0; frame < 20000 && restReports == 0; ++frame) {
            restReports += driver.advance(dice, nextFrameTime(), tray.center, tray.halfExtents,
                                          tray.floorY, bounceCounter);
        }
        EXPECT_EQ(restReports, 1) << "throw " << throwIndex;
        // Frames after the rest report nothing more.
        EXPECT_FALSE(driver.advance(dice, nextFrameTime(), tray.center, tray.halfExtents,
                                    tray.floorY, bounceCounter));
        records.push_back({dice, 0, bounceCounter, random.state});
    }
    return records;
}

// Chained throws are not independent: a die spins about one steep axis for a whole throw and
// so often keeps the face it started on. That widens the spread of these statistics by about
// half over independent throws, which the bounds below allow for while staying far beyond
// anything chance gives a sound die.
double chiSquare(const std::vector<int>& observed, const std::vector<double>& probabilities)
{
    int total = 0;
    for (const int count : observed) {
        total += count;
    }
    double sum = 0;
    for (std::size_t index = 0; index < observed.size(); ++index) {
        const double expected = total * probabilities[index];
        sum += (observed[index] - expected) * (observed[index] - expected) / expected;
    }
    return sum;
}

void expectSameThrows(const std::vector<ThrowRecord>& a, const std::vector<ThrowRecord>& b,
                      const std::string& label)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t index = 0; index < a.size(); ++index) {
        ASSERT_TRUE(sameState(a[index].dice, b[index].dice)) << label << " throw " << index;
        ASSERT_EQ(a[index].bounceCounter, b[index].bounceCounter) << label << " throw " << index;
        ASSERT_EQ(a[index].randomState, b[index].randomState) << label << " throw " << index;
    }
}

struct FrameSchedule {
    std::string name;
    std::function<std::function<float()>()> make;
};

std::vector<FrameSchedule> frameSchedules()
{
    const auto constant = [](float dt) {
        return [dt] {
            return dt;
        };
    };
    return {
        {"60 Hz",
         [=] {
             return constant(1 / 60.0f);
         }},
        {"144 Hz",
         [=] {
             return constant(1 / 144.0f);
         }},
        {"30 Hz",
         [=] {
             return constant(1 / 30.0f);
         }},
        {"jittered",
         [] {
             // Frame times anywhere in the renderer's clamp range.
             return [random = Xorshift64Star{0xF00D}]() mutable {
                 return 0.001f + 0.049f * random.nextFloat01();
             };
         }},
        {"stalls",
         [] {
             return [frame = 0]() mutable {
                 return ++frame % 25 == 0 ? 0.5f : 0.011f;
             };
         }},
    };
}

} // namespace

TEST(DiceSeededThrows, CubesComeToRestOnEvenlySpreadFaces)
{
    const std::vector<ThrowRecord> throws = throwInSubSteps(backgammonTray);
    std::vector<int> faceCounts(6, 0);
    std::int64_t longest = 0;
    for (const ThrowRecord& record : throws) {
        ASSERT_GT(record.subStepsToRest, 0) << "a throw did not come to rest";
        ASSERT_LE(record.subStepsToRest, restBoundSubSteps);
        longest = std::max(longest, record.subStepsToRest);
        for (const VollaryDieBody& die : record.dice) {
            ASSERT_TRUE(die.isSettled);
            ASSERT_GE(die.settledValue, 1);
            ASSERT_LE(die.settledValue, 6);
            ASSERT_EQ(die.readPhysicalTopPipFace(), die.settledValue);
            // Settled cubes lie square on the face they show.
            ASSERT_NEAR(die.orientation.rotate(cubeFaceAxis(die.settledValue)).y, 1.0f, 1e-5f);
            ASSERT_NEAR(die.position.y, backgammonTray.floorY + 0.48f, 0.04f + 1e-5f);
            ++faceCounts[die.settledValue - 1];
        }
    }
    RecordProperty("longestSubSteps", int(longest));
    const double statistic = chiSquare(faceCounts, std::vector<double>(6, 1.0 / 6));
    RecordProperty("faceChiSquare", std::to_string(statistic));
    // Five degrees of freedom.
    EXPECT_LT(statistic, 35.0) << faceCounts[0] << " " << faceCounts[1] << " " << faceCounts[2]
                               << " " << faceCounts[3] << " " << faceCounts[4] << " "
                               << faceCounts[5];
}

TEST(DiceSeededThrows, TetrahedralDiceComeToRestOnEvenlySpreadValues)
{
    const std::vector<ThrowRecord> throws = throwInSubSteps(royalUrTray);
    std::vector<int> valueCounts(2, 0);
    std::vector<int> rollCounts(5, 0);
    std::int64_t longest = 0;
    for (const ThrowRecord& record : throws) {
        ASSERT_GT(record.subStepsToRest, 0) << "a throw did not come to rest";
        ASSERT_LE(record.subStepsToRest, restBoundSubSteps);
        longest = std::max(longest, record.subStepsToRest);
        int roll = 0;
        for (const VollaryDieBody& die : record.dice) {
            ASSERT_TRUE(die.isSettled);
            ASSERT_TRUE(die.settledValue == 0 || die.settledValue == 1);
            ASSERT_EQ(die.readPhysicalTopPipFace(), die.settledValue);
            ++valueCounts[die.settledValue];
            roll += int(die.settledValue);
        }
        ++rollCounts[roll];
    }
    RecordProperty("longestSubSteps", int(longest));
    // One degree of freedom for the values, four for the rolls of four dice (1:4:6:4:1).
    const double valueStatistic = chiSquare(valueCounts, {0.5, 0.5});
    const double rollStatistic =
        chiSquare(rollCounts, {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0});
    RecordProperty("valueChiSquare", std::to_string(valueStatistic));
    RecordProperty("rollChiSquare", std::to_string(rollStatistic));
    EXPECT_LT(valueStatistic, 20.0) << valueCounts[0] << " " << valueCounts[1];
    EXPECT_LT(rollStatistic, 30.0) << rollCounts[0] << " " << rollCounts[1] << " " << rollCounts[2]
                                   << " " << rollCounts[3] << " " << rollCounts[4];
}

TEST(DiceSeededThrows, SameSeedGivesTheSameThrows)
{
    for (const DiceTray* tray : {&backgammonTray, &royalUrTray}) {
        const std::vector<ThrowRecord> first = throwInSubSteps(*tray);
        const std::vector<ThrowRecord> second = throwInSubSteps(*tray);
        expectSameThrows(first, second, "repeat");
        // Seven draws per die and throw.
        Xorshift64Star random{seed};
        for (int draw = 0; draw < 7 * tray->diceCount * throwCount; ++draw) {
            random.nextRandom();
        }
        EXPECT_EQ(first.back().randomState, random.state);
    }
}

TEST(DiceSeededThrows, FrameTimesDoNotChangeTheOutcome)
{
    for (const DiceTray* tray : {&backgammonTray, &royalUrTray}) {
        const std::vector<ThrowRecord> reference = throwInSubSteps(*tray);
        for (const FrameSchedule& schedule : frameSchedules()) {
            expectSameThrows(reference, throwWithFrames(*tray, schedule.make()), schedule.name);
        }
    }
}
