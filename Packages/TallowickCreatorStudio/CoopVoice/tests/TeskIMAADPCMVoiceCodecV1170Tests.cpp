#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include "TallowickCreatorStudio/VoiceMixing/TeskSpatialProximityVoiceDSPV1020.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Codec = TeskIMAADPCMVoiceCodecV1170;
using Bytes = std::vector<std::uint8_t>;

// A sample in the middle of the interval that truncates to `pcm`.
float sampleForPCM(int pcm)
{
    return (static_cast<float>(pcm) + (pcm >= 0 ? 0.5f : -0.5f)) / 32767.0f;
}

std::int16_t headerPCM(const Bytes& packet)
{
    return static_cast<std::int16_t>(packet[8] | (packet[9] << 8));
}

std::vector<float> decodedFromPCM(const std::vector<int>& predictors)
{
    std::vector<float> samples;
    for (const int predictor : predictors) {
        samples.push_back(static_cast<float>(predictor) / 32767.0f);
    }
    return samples;
}

} // namespace

// Each row is worked through the IMA steps by hand. Row 1 from step 7: 16383 - 0 sets all three
// magnitude bits (code 7, +7+3+1+0 = 11, index 8); 16383 - 11 with step 16 again 7 (+30 = 41,
// index 16); -32767 - 41 with step 34 is 15 (-63 = -22, index 24); 32767 + 22 with step 73 is 7
// (+136 = 114, index 32); the NaN sample counts as 32767: step 157, code 7, +293 = 407.
// Row 2 from step 7: 5 takes the half and quarter steps (code 3, +3+1 = 4, index stays 0);
// 4 - 4 = 0 is code 0 (+0); -10 - 4 = -14 is code 15 (-11 = -7).
// Row 3 from step 7: 8 passes the step and leaves 1, which only passes the quarter step
// (code 5, +0+7+1 = 8, index 4); 18 - 8 = 10 with step 11 is code 3 (+1+5+2 = 16, index 3);
// 0 - 16 with step 10 passes the step and then the half step (code 14, -1-10-5 = 0).
TEST(TeskIMAADPCMVoiceCodecV1170, CodesHandComputedSteps)
{
    struct Case {
        std::vector<float> samples;
        Bytes codeBytes;
        std::vector<int> predictors;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 0.5f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()},
         {0x77, 0x7F, 0x07},
         {0, 11, 41, -22, 114, 407}},
        {{sampleForPCM(0), sampleForPCM(5), sampleForPCM(4), sampleForPCM(-10)},
         {0x03, 0x0F},
         {0, 4, 4, -7}},
        {{sampleForPCM(0), sampleForPCM(8), sampleForPCM(18), sampleForPCM(0)},
         {0x35, 0x0E},
         {0, 8, 16, 0}},
    };
    for (const Case& test : cases) {
        const Bytes packet = Codec::encodeFloat32Packet(test.samples, 16000);
        Bytes expected = {'C', 'V',  'W',  'T', static_cast<std::uint8_t>(test.samples.size()),
                          0,   0x80, 0x3E, 0,   0,
                          0,   0};
        expected.insert(expected.end(), test.codeBytes.begin(), test.codeBytes.end());
        EXPECT_EQ(packet, expected);

        const auto decoded = Codec::decodeToFloat32(packet);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->samples, decodedFromPCM(test.predictors));
        EXPECT_EQ(decoded->sampleRate, 16000.0);
    }
}

TEST(TeskIMAADPCMVoiceCodecV1170, ConvertsSamplesToPCMByTruncation)
{
    struct Case {
        float sample;
        std::int16_t pcm;
    };
    const Case cases[] = {
        {1.0f, 32767},
        {-1.0f, -32767},
        {1.5f, 32767},
        {-1.5f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 32767},
        {0.5f, 16383},
        {-0.5f, -16383},
        {0.00002f, 0},
        {-0.00002f, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sample);
        const float samples[] = {test.sample};
        const Bytes packet = Codec::encodeFloat32Packet(samples, 8000);
        EXPECT_EQ(headerPCM(packet), test.pcm);
        EXPECT_EQ(Codec::decodeToFloat32(packet)->samples,
                  std::vector<float>{static_cast<float>(test.pcm) / 32767.0f});
    }
}

TEST(TeskIMAADPCMVoiceCodecV1170, SizesPacketsByTheirCodes)
{
    EXPECT_TRUE(Codec::encodeFloat32Packet({}, 16000).empty());
    struct Case {
        std::size_t sampleCount;
        std::size_t packetBytes;
    };
    const Case cases[] = {{1, 12}, {2, 13}, {3, 13}, {4, 14}, {960, 492}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sampleCount);
        const std::vector<float> samples(test.sampleCount, 0.25f);
        const Bytes packet = Codec::encodeFloat32Packet(samples, 16000);
        EXPECT_EQ(packet.size(), test.packetBytes);
        EXPECT_EQ(Codec::decodeToFloat32(packet)->samples.size(), test.sampleCount);
    }
    // With an odd number of codes the high nibble of the last byte stays 0.
    const float rising[] = {0.0f, 0.5f};
    EXPECT_EQ(Codec::encodeFloat32Packet(rising, 16000).back(), 0x07);
}

TEST(TeskIMAADPCMVoiceCodecV1170, CapsTheCountButCodesEverySample)
{
    const std::vector<float> samples(70000, 0.1f);
    const Bytes packet = Codec::encodeFloat32Packet(samples, 48000);
    EXPECT_EQ(packet[4] | (packet[5] << 8), 65535);
    EXPECT_EQ(packet.size(), 12u + 35000u);
    const auto decoded = Codec::decodeToFloat32(packet);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->samples.size(), 65535u);
    EXPECT_EQ(decoded->sampleRate, 48000.0);
}

TEST(TeskIMAADPCMVoiceCodecV1170, RefusesMalformedPackets)
{
    const std::vector<float> samples(21, 0.3f);
    const Bytes packet = Codec::encodeFloat32Packet(samples, 16000);
    EXPECT_FALSE(Codec::decodeToFloat32({}).has_value());
    EXPECT_FALSE(Codec::decodeToFloat32(std::span(packet).first(11)).has_value());

    Bytes foreign = packet;
    foreign[0] = 'P';
    EXPECT_FALSE(Codec::decodeToFloat32(foreign).has_value());
    Bytes countless = packet;
    countless[4] = 0;
    countless[5] = 0;
    EXPECT_FALSE(Codec::decodeToFloat32(countless).has_value());
}

TEST(TeskIMAADPCMVoiceCodecV1170, DecodesWhatAShortOrOddPacketHolds)
{
    // The count says 100 but ten code bytes hold only 20 samples after the first.
    Bytes shortPacket = {'C', 'V', 'W', 'T', 100, 0, 0x80, 0x3E, 0, 0, 0, 0};
    shortPacket.resize(22, 0x00);
    const auto shortVoice = Codec::decodeToFloat32(shortPacket);
    ASSERT_TRUE(shortVoice.has_value());
    EXPECT_EQ(shortVoice->samples.size(), 21u);

    // A header alone is one sample; codes beyond the count are ignored.
    Bytes single = {'C', 'V', 'W', 'T', 1, 0, 0x40, 0x1F, 0x10, 0x00, 0, 0xAA, 0x77, 0x77};
    const auto singleVoice = Codec::decodeToFloat32(single);
    ASSERT_TRUE(singleVoice.has_value());
    EXPECT_EQ(singleVoice->samples, std::vector<float>{16.0f / 32767.0f});
    EXPECT_EQ(singleVoice->sampleRate, 8000.0);

    // A step index beyond the table is read as 88 (step 32767): code 0 adds 32767 >> 3 = 4095,
    // then code 8 subtracts the step of index 87 (29794 >> 3 = 3724).
    const Bytes steep = {'C', 'V', 'W', 'T', 3, 0, 0x80, 0x3E, 0x0A, 0x00, 200, 0, 0x80};
    const auto steepVoice = Codec::decodeToFloat32(steep);
    ASSERT_TRUE(steepVoice.has_value());
    EXPECT_EQ(steepVoice->samples, decodedFromPCM({10, 4105, 381}));

    // The predictor stays inside the 16-bit range: -32768 - 32767 - ... clamps to -32768.
    const Bytes floor = {'C', 'V', 'W', 'T', 2, 0, 0x80, 0x3E, 0x00, 0x80, 88, 0, 0x0F};
    EXPECT_EQ(Codec::decodeToFloat32(floor)->samples, decodedFromPCM({-32768, -32768}));
}

TEST(TeskIMAADPCMVoiceCodecV1170, MeasuresTheSignalToNoiseRatio)
{
    const std::vector<float> voice = {0.5f, -0.25f, 0.125f};
    EXPECT_EQ(Codec::measureSNRDB(voice, voice), 99.0);
    EXPECT_EQ(Codec::measureSNRDB({}, {}), 0.0);
    EXPECT_EQ(Codec::measureSNRDB(voice, {}), 0.0);

    // Signal 2, noise 0.5 over the two samples both hold.
    const std::vector<float> ones = {1.0f, 1.0f, 7.0f};
    const std::vector<float> halves = {0.5f, 0.5f};
    EXPECT_NEAR(Codec::measureSNRDB(ones, halves), 10.0 * std::log10(4.0), 1e-12);
    EXPECT_NEAR(Codec::measureSNRDB(halves, ones), 10.0 * std::log10(1.0), 1e-12);

    // A noise energy of about 3.6e-15 counts as none; one of about 4.1e-12 does not.
    const std::vector<float> one = {1.0f};
    const std::vector<float> nearlyOne = {std::nextafter(1.0f, 0.0f)};
    const std::vector<float> faintlyOff = {0.999998f};
    EXPECT_EQ(Codec::measureSNRDB(one, nearlyOne), 99.0);
    const double faint = Codec::measureSNRDB(one, faintlyOff);
    EXPECT_GT(faint, 110.0);
    EXPECT_LT(faint, 120.0);
}

TEST(TeskIMAADPCMVoiceCodecV1170, CodesTheTestVoiceAtTheLoopbackQuality)
{
    // 960 samples of the loopback voice: 1920 bytes as PCM, 492 as ADPCM, about 19.3 dB.
    const std::vector<float> voice =
        TeskSpatialProximityVoiceDSPV1020::generateTestVoiceWave(420.0f, 0.06f, 16000.0f);
    const std::vector<std::uint8_t> packet = Codec::encodeFloat32Packet(voice, 16000);
    EXPECT_EQ(packet.size(), 492u);
    const auto decoded = Codec::decodeToFloat32(packet);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->samples.size(), 960u);
    EXPECT_NEAR(Codec::measureSNRDB(voice, decoded->samples), 19.31, 0.05);
}
