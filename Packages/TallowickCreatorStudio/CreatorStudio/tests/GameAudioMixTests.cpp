#include "TallowickCreatorStudio/CreatorStudio/GameAudioMix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// 1000 samples a second, blocks of 100: a block lasts 100 ms.
constexpr double sampleRate = 1000.0;
constexpr std::size_t blockLength = 100;

class MixedSound {
public:
    GameAudioMix::Output output()
    {
        return [this](std::span<const float> left, std::span<const float> right) {
            m_left.insert(m_left.end(), left.begin(), left.end());
            m_right.insert(m_right.end(), right.begin(), right.end());
        };
    }

    std::size_t length() const { return m_left.size(); }

    // True when samples [first, end) are `level` on the left and its opposite on the right.
    bool holds(std::size_t first, std::size_t end, float level) const
    {
        if (end > m_left.size()) {
            return false;
        }
        for (std::size_t index = first; index < end; ++index) {
            if (std::abs(m_left[index] - level) > 1e-6f ||
                std::abs(m_right[index] + level) > 1e-6f) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
};

void appendBlock(GameAudioMix& mix, std::size_t source, float level)
{
    const std::vector<float> left(blockLength, level);
    const std::vector<float> right(blockLength, -level);
    mix.append(source, left, right);
}

// Two engines playing together are summed sample for sample and limited to full scale, and
// the sum waits for the engine that is behind.
TEST(GameAudioMix, sumsTheEnginesWhereTheyOverlapLimitedToFullScale)
{
    struct Case {
        float first;
        float second;
        float heard;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 0.75f},
        {0.75f, 0.5f, 1.0f},
        {-0.75f, -0.5f, -1.0f},
        {0.875f, -0.5f, 0.375f},
    };
    for (const Case& sample : cases) {
        SCOPED_TRACE(testing::Message() << sample.first << " + " << sample.second);
        platform::ManualClock clock;
        MixedSound sound;
        GameAudioMix mix(2, sampleRate, sound.output(), clock);
        clock.advance(100ms);
        appendBlock(mix, 0, sample.first);
        ASSERT_EQ(sound.length(), 100u) << "alone, the first engine is not held back";
        clock.advance(100ms);
        appendBlock(mix, 1, sample.second);
        EXPECT_EQ(sound.length(), 100u) << "the first engine's block for this moment is due";
        appendBlock(mix, 0, sample.first);
        ASSERT_EQ(sound.length(), 200u);
        EXPECT_TRUE(sound.holds(0, 100, sample.first));
        EXPECT_TRUE(sound.holds(100, 200, sample.heard));
    }
}

// Each engine's sound sits on the recording's time line where it arrived: an engine that
// starts late, or stops and starts again, is heard when it played, with silence before, and an
// engine gone quiet holds nobody back for long.
TEST(GameAudioMix, placesEachEngineWhereItArrivedAndWaitsForNoQuietEngine)
{
    platform::ManualClock clock;
    MixedSound sound;
    GameAudioMix mix(2, sampleRate, sound.output(), clock);

    clock.advance(1000ms);
    appendBlock(mix, 1, 0.5f);
    ASSERT_EQ(sound.length(), 1000u);
    EXPECT_TRUE(sound.holds(0, 900, 0.0f)) << "nothing played before the first block";
    EXPECT_TRUE(sound.holds(900, 1000, 0.5f));

    clock.advance(100ms);
    appendBlock(mix, 0, 0.25f);
    appendBlock(mix, 1, 0.5f);
    ASSERT_EQ(sound.length(), 1100u);
    EXPECT_TRUE(sound.holds(1000, 1100, 0.75f));

    // The second engine falls silent: it is waited for while it may only be late.
    for (int block = 0; block < 2; ++block) {
        clock.advance(100ms);
        appendBlock(mix, 0, 0.25f);
        EXPECT_EQ(sound.length(), 1100u);
    }
    clock.advance(100ms);
    appendBlock(mix, 0, 0.25f);
    ASSERT_EQ(sound.length(), 1400u);
    EXPECT_TRUE(sound.holds(1100, 1400, 0.25f));

    // A second later it plays again, heard a second later rather than straight on.
    clock.advance(1000ms);
    appendBlock(mix, 1, 0.5f);
    ASSERT_EQ(sound.length(), 2400u);
    EXPECT_TRUE(sound.holds(1400, 2300, 0.0f));
    EXPECT_TRUE(sound.holds(2300, 2400, 0.5f));

    // The first engine's next block waits for the second; the end hands it on regardless,
    // and nothing after it is taken.
    clock.advance(100ms);
    appendBlock(mix, 0, 0.25f);
    EXPECT_EQ(sound.length(), 2400u);
    mix.flush();
    ASSERT_EQ(sound.length(), 2500u);
    EXPECT_TRUE(sound.holds(2400, 2500, 0.25f));
    clock.advance(100ms);
    appendBlock(mix, 1, 0.5f);
    EXPECT_EQ(sound.length(), 2500u);
}

} // namespace
