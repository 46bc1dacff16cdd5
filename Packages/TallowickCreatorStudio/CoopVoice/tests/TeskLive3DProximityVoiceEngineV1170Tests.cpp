/*
 * Checks the proximity voice engine's static routines and its lifecycle. spatializeVoice turns
 * mono samples into stereo, with gains set by distance and side, a wall-dependent low-pass cutoff
 * and a delayed echo. encodeCaptureBuffer decimates, gates and encodes microphone buffers. A
 * started engine plays decoded remote packets per speaker, within limits on sample rate, length
 * and speaker count. Ingest only takes effect after startLiveCaptureAndPlayback: a packet given to
 * a stopped engine attaches no node.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskLive3DProximityVoiceEngineV1170.h"

#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Engine = TeskLive3DProximityVoiceEngineV1170;

// Every spatializeVoice call places the listener at the origin with this vector as its right-hand
// direction, so a speaker at positive x is heard in the right channel.
const glm::vec3 origin{0.0f};
const glm::vec3 right{1.0f, 0.0f, 0.0f};

// A constant input lets the filter settle, so late frames show the plain gains.
Engine::StereoVoice settled(glm::vec3 speaker, std::int64_t walls = 0, std::size_t count = 400)
{
    // 400 samples at 16 kHz is 25 ms of input. The result is dereferenced unchecked, so callers
    // must pass inputs that spatializeVoice accepts.
    const std::vector<float> ones(count, 1.0f);
    return *Engine::spatializeVoice(ones, 16000.0, origin, right, speaker, walls);
}

TEST(TeskLive3DProximityVoiceEngine, GainsFollowDistanceAndDirection)
{
    struct Case {
        const char* name;
        glm::vec3 speaker;
        float left;
        float right;
    };
    // 0.7071068 / (1 + 0.14 × 0.1225) ≈ 0.6952, the gain on each side for a speaker standing on
    // the listener.
    const float atListener = 0.7071068f / (1.0f + 0.14f * 0.35f * 0.35f);
    // At 5 m to one side the far channel is silent and the near one gets 1 / 4.5 ≈ 0.2222. At 30 m
    // ahead each side gets 0.7071068 × 0.4444 / 127 ≈ 0.00247. At 32 m both sides are zero.
    const Case cases[] = {
        {"at the listener", origin, atListener, atListener},
        {"5 m to the right", {5.0f, 0.0f, 0.0f}, 0.0f, 1.0f / 4.5f},
        {"5 m to the left", {-5.0f, 0.0f, 0.0f}, 1.0f / 4.5f, 0.0f},
        {"30 m ahead",
         {0.0f, 0.0f, -30.0f},
         0.7071068f * (2.0f / 4.5f) / (1.0f + 0.14f * 900.0f),
         0.7071068f * (2.0f / 4.5f) / (1.0f + 0.14f * 900.0f)},
        {"32 m ahead", {0.0f, 0.0f, -32.0f}, 0.0f, 0.0f},
    };
    for (const Case& testCase : cases) {
        const Engine::StereoVoice voice = settled(testCase.speaker);
        // back() reads the last frame, by which point the filter has settled on the constant
        // input.
        EXPECT_NEAR(voice.left.back(), testCase.left, 1e-5f) << testCase.name;
        EXPECT_NEAR(voice.right.back(), testCase.right, 1e-5f) << testCase.name;
    }
}

TEST(TeskLive3DProximityVoiceEngine, WallsDarkenTheFilterDownToItsFloor)
{
    // The expectations fit 11000 Hz scaled by 0.32 per wall. Two walls give 11000 × 0.1024 =
    // 1126.4 Hz. Four would give about 115 Hz and are held at the 480 Hz floor. A negative count
    // is treated like no wall.
    EXPECT_FLOAT_EQ(Engine::occludedCutoffHz(0), 11000.0f);
    EXPECT_NEAR(Engine::occludedCutoffHz(2), 1126.4f, 0.01f);
    EXPECT_FLOAT_EQ(Engine::occludedCutoffHz(4), 480.0f);
    EXPECT_FLOAT_EQ(Engine::occludedCutoffHz(-3), 11000.0f);
    // The first filtered sample of a unit step is the coefficient itself.
    const float centre = 0.7071068f / (1.0f + 0.14f * 0.35f * 0.35f);
    // With a count of 1 the single output sample, divided by the centre gain, leaves the filter
    // coefficient: 0.8120 with no wall, 0.3067 behind two.
    EXPECT_NEAR(settled(origin, 0, 1).left[0] / centre, 0.8120f, 1e-4f);
    EXPECT_NEAR(settled(origin, 2, 1).left[0] / centre, 0.3067f, 1e-4f);
}

TEST(TeskLive3DProximityVoiceEngine, EchoReturnsAfter928FramesAtSixteenKilohertz)
{
    // 960 frames at 16 kHz is 60 ms, long enough to hold the echo at frame 928 (58 ms).
    std::vector<float> impulse(960, 0.0f);
    impulse[0] = 1.0f;
    const Engine::StereoVoice voice =
        *Engine::spatializeVoice(impulse, 16000.0, origin, right, origin, 0);
    // The dry impulse has died away long before the line returns 0.24 of frame 0.
    EXPECT_NEAR(voice.left[927], 0.0f, 1e-12f);
    EXPECT_NEAR(voice.left[928], 0.24f * voice.left[0], 1e-6f);
    EXPECT_GT(voice.left[0], 0.5f);
}

TEST(TeskLive3DProximityVoiceEngine, InputsThatWouldGiveNaNsAreRefused)
{
    const std::vector<float> samples(10, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each call gives spatializeVoice one input that would produce NaNs: a zero sample rate, a
    // zero right vector, or a NaN in the listener or the speaker position.
    EXPECT_FALSE(Engine::spatializeVoice(samples, 0.0, origin, right, origin, 0));
    EXPECT_FALSE(Engine::spatializeVoice(samples, 16000.0, origin, glm::vec3(0.0f), origin, 0));
    EXPECT_FALSE(Engine::spatializeVoice(samples, 16000.0, {nan, 0, 0}, right, origin, 0));
    EXPECT_FALSE(Engine::spatializeVoice(samples, 16000.0, origin, right, {0, nan, 0}, 0));
}

TEST(TeskLive3DProximityVoiceEngine, CaptureDecimatesGatesAndStampsTheTrueRate)
{
    struct Case {
        double inputRate;
        std::size_t samples;
        std::uint16_t stampedRate;
    };
    // At 48 kHz and 44.1 kHz the input is decimated by three, so 1024 samples become ceil(1024 /
    // 3) = 342. The stamped rate is the input rate over three, which gives 14,700 for 44.1 kHz.
    // Input at 16 kHz passes through at full length.
    const Case cases[] = {{48000.0, 342, 16000}, {44100.0, 342, 14700}, {16000.0, 1024, 16000}};
    const std::vector<float> loud(1024, 0.5f);
    for (const Case& testCase : cases) {
        const auto captured = Engine::encodeCaptureBuffer(loud, testCase.inputRate);
        ASSERT_TRUE(captured);
        // A 0.5 amplitude reaches the top level of 1.0.
        EXPECT_FLOAT_EQ(captured->level, 1.0f);
        const auto decoded = TeskIMAADPCMVoiceCodecV1170::decodeToFloat32(captured->packet);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->samples.size(), testCase.samples) << testCase.inputRate;
        EXPECT_EQ(decoded->sampleRate, testCase.stampedRate) << testCase.inputRate;
    }
    // A 342-sample packet takes 183 bytes.
    EXPECT_EQ(Engine::encodeCaptureBuffer(loud, 48000.0)->packet.size(), 183u);
    // An amplitude of 0.012 stays under the gate and yields no packet, while 0.1 yields a level of
    // 0.6.
    EXPECT_FALSE(Engine::encodeCaptureBuffer(std::vector<float>(1024, 0.012f), 48000.0));
    EXPECT_NEAR(Engine::encodeCaptureBuffer(std::vector<float>(1024, 0.1f), 48000.0)->level, 0.6f,
                1e-6f);
}

TEST(TeskLive3DProximityVoiceEngine, StartAndStopAreIdempotentAndIdleIngestIsDropped)
{
    Engine engine;
    // Calling stop before any start is harmless, and a second start leaves the engine running.
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    engine.startLiveCaptureAndPlayback();
    ASSERT_TRUE(engine.isRunning());
    engine.startLiveCaptureAndPlayback();
    EXPECT_TRUE(engine.isRunning());
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    const std::vector<float> voice(100, 0.5f);
    // This packet arrives while the engine is stopped, so no player node may appear.
    engine.ingestRemoteVoicePacket(TeskIMAADPCMVoiceCodecV1170::encodeFloat32Packet(voice, 16000),
                                   "idle", origin, right, origin, 0);
    EXPECT_TRUE(engine.audioEngine().attachedNodes().empty());
}

TEST(TeskLive3DProximityVoiceEngine, PlaysOnlyCaptureRatesWithinTheQueueLimit)
{
    Engine engine;
    engine.startLiveCaptureAndPlayback();
    ASSERT_TRUE(engine.isRunning());
    struct Case {
        std::uint16_t rate;
        std::size_t samples;
        bool plays;
    };
    // 0.2 s is the queue limit: 3,200 samples at 16 kHz, 1,600 at 8 kHz.
    const Case cases[] = {
        {14700, 342, true},  {16000, 342, true}, {8000, 1024, true},
        {22050, 1024, true}, {1, 342, false},    {44100, 342, false},
        {65535, 342, false}, {0, 342, false},    {8000, 2000, false},
    };
    // Every case uses its own speaker name, so each packet that plays adds one speaker and playing
    // tracks the expected count. The rates 1, 44100, 65535 and 0 are refused. 2000 samples at 8
    // kHz is 0.25 s, over the 0.2 s limit.
    std::size_t playing = 0;
    for (const Case& entry : cases) {
        const std::vector<float> voice(entry.samples, 0.25f);
        const std::string speaker = "speaker " + std::to_string(entry.rate);
        engine.ingestRemoteVoicePacket(
            TeskIMAADPCMVoiceCodecV1170::encodeFloat32Packet(voice, entry.rate),
            speaker + " " + std::to_string(entry.samples), origin, right, origin, 0);
        playing += entry.plays ? 1 : 0;
        EXPECT_EQ(engine.speakerCount(), playing) << entry.rate << " Hz, " << entry.samples;
    }
    const Engine::IngestStatistics statistics = engine.ingestStatistics();
    EXPECT_EQ(statistics.droppedSampleRate, 4u);
    EXPECT_EQ(statistics.droppedTooLong, 1u);
    engine.stop();
}

TEST(TeskLive3DProximityVoiceEngine, SpeakersBeyondTheCapAreRefusedAndReleasedOnesGo)
{
    Engine engine;
    engine.startLiveCaptureAndPlayback();
    const std::vector<std::uint8_t> packet =
        TeskIMAADPCMVoiceCodecV1170::encodeFloat32Packet(std::vector<float>(320, 0.25f), 16000);
    std::vector<std::string> speakers;
    // The loop runs maximumSpeakers + 1 times, so only the last speaker is over the cap and
    // refused.
    for (std::size_t index = 0; index <= Engine::maximumSpeakers; ++index) {
        speakers.push_back("speaker " + std::to_string(index));
        engine.ingestRemoteVoicePacket(packet, speakers.back(), origin, right, origin, 0);
    }
    EXPECT_EQ(engine.speakerCount(), Engine::maximumSpeakers);
    EXPECT_EQ(engine.ingestStatistics().droppedOverSpeakerCapacity, 1u);

    // Releasing keeps only the named speakers, and their nodes are the only ones left attached.
    engine.releaseSpeakersOtherThan({speakers[0], speakers[1]});
    EXPECT_EQ(engine.speakerCount(), 2u);
    EXPECT_EQ(engine.audioEngine().attachedNodes().size(), 2u);
    engine.releaseSpeakersOtherThan({});
    EXPECT_EQ(engine.speakerCount(), 0u);
    EXPECT_TRUE(engine.audioEngine().attachedNodes().empty());
    engine.stop();
}

} // namespace
