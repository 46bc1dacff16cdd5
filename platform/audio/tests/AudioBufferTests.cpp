/*
 * Checks that AudioFormat::standard and AudioPCMBuffer::make accept valid input and refuse invalid
 * input, and checks the buffer's planar layout and frame-length rule.
 */
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::audio::AudioFormat;
using platform::audio::AudioPCMBuffer;

TEST(AudioFormat, StandardFormatRefusesImpossibleRatesAndChannelCounts)
{
    struct Case {
        double sampleRate;
        std::uint32_t channels;
        bool valid;
    };
    // Rejected are a channel count of zero or above the maximum, and a rate that is zero,
    // negative, NaN or infinite.
    const Case cases[] = {
        {44100.0, 2, true},
        {16000.0, 1, true},
        {48000.0, AudioFormat::maximumChannelCount, true},
        {44100.0, 0, false},
        {44100.0, AudioFormat::maximumChannelCount + 1, false},
        {0.0, 2, false},
        {-44100.0, 2, false},
        {std::numeric_limits<double>::quiet_NaN(), 2, false},
        {std::numeric_limits<double>::infinity(), 2, false},
    };
    for (const Case& testCase : cases) {
        const auto format = AudioFormat::standard(testCase.sampleRate, testCase.channels);
        EXPECT_EQ(format.has_value(), testCase.valid)
            << testCase.sampleRate << " Hz, " << testCase.channels << " channels";
        if (format) {
            // An accepted format keeps its rate and channel count exactly as given.
            EXPECT_EQ(format->sampleRate, testCase.sampleRate);
            EXPECT_EQ(format->channelCount, testCase.channels);
        }
    }
}

TEST(AudioPCMBuffer, HoldsSilentPlanarChannelsOfItsCapacity)
{
    const auto buffer = AudioPCMBuffer::make(*AudioFormat::standard(44100.0, 2), 8820);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameCapacity(), 8820u);
    EXPECT_EQ(buffer->frameLength(), 0u);
    ASSERT_EQ(buffer->floatChannelData(0).size(), 8820u);
    ASSERT_EQ(buffer->floatChannelData(1).size(), 8820u);
    // Channel 2 does not exist in a stereo buffer, so its span is empty.
    EXPECT_TRUE(buffer->floatChannelData(2).empty());
    buffer->floatChannelData(1)[0] = 0.5f;
    // Writing to channel 1 leaves channel 0 untouched, so the channel ranges do not overlap.
    EXPECT_EQ(buffer->floatChannelData(0)[0], 0.0f);
    // The const overload reads the same storage as the mutable one.
    EXPECT_EQ(std::as_const(*buffer).floatChannelData(1)[0], 0.5f);

    EXPECT_TRUE(buffer->setFrameLength(8820));
    // One frame past the capacity is refused, and the length stays 8820.
    EXPECT_FALSE(buffer->setFrameLength(8821));
    EXPECT_EQ(buffer->frameLength(), 8820u);
}

TEST(AudioPCMBuffer, RefusesCapacitiesBeyondTheCapAndInvalidFormats)
{
    const AudioFormat stereo = *AudioFormat::standard(44100.0, 2);
    // A capacity of zero is still a valid buffer.
    EXPECT_TRUE(AudioPCMBuffer::make(stereo, 0));
    EXPECT_FALSE(AudioPCMBuffer::make(stereo, AudioPCMBuffer::maximumFrameCapacity + 1));
    // These formats are built directly rather than through standard, so make must reject them
    // itself.
    EXPECT_FALSE(AudioPCMBuffer::make(AudioFormat{44100.0, 0}, 16));
    EXPECT_FALSE(AudioPCMBuffer::make(AudioFormat{std::nan(""), 2}, 16));
}
