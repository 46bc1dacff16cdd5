// The soundtrack against values worked out from its formulas, its bounds, and the one-second
// chunks it is fed in.

#include "asset-io/listing/TrailerWriter.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace VollarySubmissionMediaForge;

namespace {

// A function-local static synthesises the 15 s soundtrack once, on first call, so the two tests
// below share one costly run and both read the same samples.
const std::vector<std::int16_t>& storeSoundtrack()
{
    static const std::vector<std::int16_t> samples = synthesizeStereoPCMInt16(15.0);
    return samples;
}

} // namespace

TEST(Soundtrack, MatchesTheScoreAtSamplePositions)
{
    struct Case {
        std::int64_t frame;
        std::int16_t left;
        std::int16_t right;
        const char* what;
    };
    // Worked out from the score's formulas; the platform's sin and exp may differ from those
    // the values came from in the last bit, so a sample may be one step off.
    const Case cases[] = {
        {0, 0, 0, "silent at the start of the fade-in"},
        {2205, -39, 288, "t = 0.05 s: the first kick starts at phase 0"},
        {4410, 992, 979, "t = 0.1 s: kick under the fade-in"},
        {8820, 3759, 3629, "t = 0.2 s"},
        {33074, 1545, 3611, "the last frame of the first kick"},
        {33075, -1604, 423, "t = 0.75 s: the first kick has ended"},
        {88200, -1794, -3332, "t = 2 s: pads and arpeggio only"},
        {165400, 3078, 2992, "just after the second kick starts"},
        {177634, -3250, -4272, "t = 4.028 s: late in the second kick"},
        {331000, -6076, -6284, "just after the third kick starts"},
        {661499, 0, 0, "the last frame, faded out"},
    };
    const std::vector<std::int16_t>& samples = storeSoundtrack();
    // At 44100 frames per second, 15 s is 661500 frames, and each frame holds a left and a right
    // sample, interleaved, hence twice as many values.
    ASSERT_EQ(samples.size(), 2u * 661500);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Frame f's left sample sits at 2f and its right at 2f + 1; for example, frame 2205 reads
        // indices 4410 and 4411.
        const auto index = static_cast<std::size_t>(testCase.frame) * 2;
        // The int16 operands promote to int before subtracting, so the difference cannot overflow;
        // a tolerance of 1 allows the last-bit drift the table's comment describes.
        EXPECT_LE(std::abs(samples[index] - testCase.left), 1);
        EXPECT_LE(std::abs(samples[index + 1] - testCase.right), 1);
    }
}

TEST(Soundtrack, StaysWithinTheClampAndHasNoSamplesForNoDuration)
{
    const std::vector<std::int16_t>& samples = storeSoundtrack();
    // The bound is checked over all 1,323,000 values, not only at the sampled frames.
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_GE(*lowest, -30145);
    EXPECT_LE(*highest, 30145);
    // Zero, negative and NaN durations each yield no samples, while 0.5 s yields 22050 frames.
    EXPECT_TRUE(synthesizeStereoPCMInt16(0).empty());
    EXPECT_TRUE(synthesizeStereoPCMInt16(-3).empty());
    EXPECT_TRUE(synthesizeStereoPCMInt16(std::nan("")).empty());
    EXPECT_EQ(synthesizeStereoPCMInt16(0.5).size(), 2u * 22050);
}

TEST(SoundtrackChunks, CarryWholeSecondsAndOnlyWhatIsLeftAtTheEnd)
{
    const std::vector<std::int16_t> samples = synthesizeStereoPCMInt16(2.5);
    const auto first = makeAudioSampleBufferInt16(samples, 0, 44100, 44100);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->interleaved.size(), 2u * 44100);
    EXPECT_TRUE(std::equal(first->interleaved.begin(), first->interleaved.end(), samples.begin()));

    // 2.5 s is 110250 frames, so a chunk asked for from frame 88200 holds only the 22050 frames
    // that remain, and it ends on the soundtrack's final sample.
    const auto last = makeAudioSampleBufferInt16(samples, 88200, 44100, 44100);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->startFrame, 88200);
    EXPECT_EQ(last->interleaved.size(), 2u * 22050);
    EXPECT_EQ(last->interleaved.back(), samples.back());

    // Frame 110250 is exactly the end, so it gets no chunk, as do a start past the end, a negative
    // start and a zero in the third argument.
    EXPECT_FALSE(makeAudioSampleBufferInt16(samples, 110250, 44100, 44100));
    EXPECT_FALSE(makeAudioSampleBufferInt16(samples, 132300, 44100, 44100));
    EXPECT_FALSE(makeAudioSampleBufferInt16(samples, -1, 44100, 44100));
    EXPECT_FALSE(makeAudioSampleBufferInt16(samples, 0, 0, 44100));
}

TEST(TrailerActs, StoreScheduleAndItsShortenedForm)
{
    struct Case {
        std::int64_t frameCount;
        std::int64_t frame;
        std::int64_t act;
    };
    // With 900 frames the acts change at frames 225, 450 and 690; with 12 frames they change at 3,
    // 6 and 9.
    const Case cases[] = {
        {900, 0, 0},   {900, 224, 0}, {900, 225, 1}, {900, 449, 1}, {900, 450, 2},
        {900, 689, 2}, {900, 690, 3}, {900, 899, 3}, {12, 2, 0},    {12, 3, 1},
        {12, 6, 2},    {12, 9, 3},    {12, 11, 3},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(trailerActOfFrame(testCase.frame, testCase.frameCount), testCase.act)
            << testCase.frameCount << " frames, frame " << testCase.frame;
    }
}
