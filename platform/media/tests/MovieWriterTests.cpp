/*
 * Tests the movie writer by reading its files back through a probe: the H.264 profile, size, rate
 * and BT.709 tags; presentation times taken from frame indices; decoded colours in both pixel
 * layouts and from a smaller source; resampled mono sound turned into stereo; and the errors
 * thrown for unusable settings, a missing folder, repeated or short frames, sound without a track
 * and use after finishing. Each picture is four flat quadrants of known colour, so decoded samples
 * can be checked against the drawing.
 */
#include "platform/media/MovieWriter.h"

#include "MovieProbe.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

using platform::media::AudioSettings;
using platform::media::FramePixels;
using platform::media::MediaError;
using platform::media::MovieWriter;
using platform::media::PixelLayout;
using platform::media::VideoProfile;
using platform::media::VideoSettings;
namespace probe = platform::media::testing;

// Channels are ints from 0 to 255 so that they compare directly with decoded bytes.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Four flat quadrants, so that every sample away from their borders has one known colour.
constexpr std::array<Rgb, 4> quadrantColours{Rgb{230, 40, 30}, Rgb{20, 200, 60}, Rgb{40, 60, 220},
                                             Rgb{250, 210, 40}};

// Right halves add 1 and bottom halves add 2: in a 320×180 frame, (280, 150) gives 1 + 2 = 3, the
// fourth colour.
Rgb quadrantColour(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    return quadrantColours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)];
}

std::vector<std::uint8_t> quadrantPicture(std::uint32_t width, std::uint32_t height,
                                          PixelLayout layout)
{
    // Four bytes per pixel, rows packed with no padding, alpha always opaque.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb colour = quadrantColour(x, y, width, height);
            std::uint8_t* pixel = pixels.data() + (std::size_t{y} * width + x) * 4;
            // BGRA swaps the first and third bytes; green and alpha keep their places.
            const bool bgra = layout == PixelLayout::bgra;
            pixel[0] = static_cast<std::uint8_t>(bgra ? colour.blue : colour.red);
            pixel[1] = static_cast<std::uint8_t>(colour.green);
            pixel[2] = static_cast<std::uint8_t>(bgra ? colour.red : colour.blue);
            pixel[3] = 255;
        }
    }
    return pixels;
}

FramePixels framePixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                        std::uint32_t height, PixelLayout layout)
{
    // The span refers to the vector, which has to outlive the frame.
    return FramePixels{.bytes = pixels,
                       .width = width,
                       .height = height,
                       .bytesPerRow = width * 4,
                       .layout = layout};
}

VideoSettings videoSettings(std::uint32_t width, std::uint32_t height, int framesPerSecond,
                            VideoProfile profile)
{
    // Every case uses offline pace, 2 Mbit/s and two threads; only size, rate and profile vary.
    return VideoSettings{.width = width,
                         .height = height,
                         .framesPerSecond = framesPerSecond,
                         .averageBitRate = 2'000'000,
                         .maximumKeyFrameInterval = 0,
                         .profile = profile,
                         .pace = platform::media::EncoderPace::offline,
                         .threadCount = 2};
}

struct ProfileCase {
    VideoProfile profile;
    // This is the profile name the probe reports, which differs from the enum for baseline.
    const char* probedProfile;
    std::uint32_t width;
    std::uint32_t height;
    int framesPerSecond;
    int frameCount;
    bool withAudio;
};

class MovieWriterProfiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(MovieWriterProfiles, ffprobeReadsTheSettingsBack)
{
    const ProfileCase& parameters = GetParam();
    TemporaryFolder folder;
    const auto file = folder.path() / "movie.mp4";
    const auto picture = quadrantPicture(parameters.width, parameters.height, PixelLayout::bgra);
    std::optional<AudioSettings> audio;
    if (parameters.withAudio) {
        // The default audio settings are used; the stream checks below expect two channels at
        // 44100 Hz from them.
        audio = AudioSettings{};
    }
    {
        MovieWriter writer(file,
                           videoSettings(parameters.width, parameters.height,
                                         parameters.framesPerSecond, parameters.profile),
                           audio);
        for (int index = 0; index < parameters.frameCount; ++index) {
            writer.appendVideoFrame(
                framePixels(picture, parameters.width, parameters.height, PixelLayout::bgra),
                index);
        }
        if (parameters.withAudio) {
            // One second of tone at 44100 Hz, so the sound stream should last 1.0 ± 0.05 s.
            const auto tone = probe::sineWave(440.0, 44100.0, 0, 44100, 0.4f);
            const std::array<std::span<const float>, 2> channels{tone, tone};
            writer.appendAudio(channels);
        }
        // Finishing without an end index adds no frame, so the probed count equals the frames
        // appended.
        writer.finish();
    }

    const auto movie = probe::probeMovie(file);
    ASSERT_TRUE(movie);
    // The probe can report several names for the format, so only a substring is required.
    EXPECT_NE(movie->formatName.find("mp4"), std::string::npos);
    const probe::ProbedStream* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->profile, parameters.probedProfile);
    EXPECT_EQ(video->width, static_cast<int>(parameters.width));
    EXPECT_EQ(video->height, static_cast<int>(parameters.height));
    EXPECT_EQ(video->frameCount, parameters.frameCount);
    // The probe reports the rate as a fraction, for example "30/1".
    EXPECT_EQ(video->averageFrameRate, std::to_string(parameters.framesPerSecond) + "/1");
    EXPECT_EQ(video->pixelFormat, "yuv420p");
    EXPECT_EQ(video->colorSpace, "bt709");
    EXPECT_EQ(video->colorPrimaries, "bt709");
    EXPECT_EQ(video->colorTransfer, "bt709");
    // "tv" is limited range, which the colour test below depends on.
    EXPECT_EQ(video->colorRange, "tv");

    const probe::ProbedStream* sound = movie->firstStream("audio");
    // Without audio settings, the movie has no sound stream at all.
    if (!parameters.withAudio) {
        EXPECT_EQ(sound, nullptr);
        return;
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecName, "aac");
    EXPECT_EQ(sound->channelCount, 2);
    EXPECT_EQ(sound->sampleRate, 44100);
    EXPECT_NEAR(sound->durationSeconds, 1.0, 0.05);
}

// The cases are landscape with sound, a portrait 1080×1920 without sound, and a tiny 64×36 frame
// at 60 fps.
INSTANTIATE_TEST_SUITE_P(
    Profiles, MovieWriterProfiles,
    ::testing::Values(ProfileCase{VideoProfile::high, "High", 320, 240, 30, 45, true},
                      ProfileCase{VideoProfile::main, "Main", 1080, 1920, 30, 12, false},
                      ProfileCase{VideoProfile::baseline, "Constrained Baseline", 64, 36, 60, 30,
                                  true}));

TEST(MovieWriter, framesArePresentedAtTheirIndexOverTheRate)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "times.mp4";
    const auto picture = quadrantPicture(64, 64, PixelLayout::bgra);
    // The gaps, 2 to 5 and 6 to 29, check that indices set the times rather than the call order.
    const std::vector<std::int64_t> indices{0, 1, 2, 5, 6, 29};
    {
        MovieWriter writer(file, videoSettings(64, 64, 30, VideoProfile::high), std::nullopt);
        for (const std::int64_t index : indices) {
            writer.appendVideoFrame(framePixels(picture, 64, 64, PixelLayout::bgra), index);
        }
        // The last frame stays on screen until two seconds.
        writer.finish(60);
    }
    const auto times = probe::videoFrameTimes(file);
    // finish(60) adds one frame, a repeat of the last picture at index 59, so the movie runs to 60
    // / 30 = 2 s.
    ASSERT_EQ(times.size(), indices.size() + 1);
    for (std::size_t position = 0; position < indices.size(); ++position) {
        // Each time is index / 30; index 29 gives about 0.9667 s.
        EXPECT_NEAR(times[position], double(indices[position]) / 30.0, 1e-6) << position;
    }
    EXPECT_NEAR(times.back(), 59.0 / 30.0, 1e-6);
    const auto movie = probe::probeMovie(file);
    ASSERT_TRUE(movie);
    EXPECT_NEAR(movie->durationSeconds, 2.0, 1e-3);
}

struct DecodeCase {
    PixelLayout layout;
    std::uint32_t sourceWidth;
    std::uint32_t sourceHeight;
};

class MovieWriterDecoding : public ::testing::TestWithParam<DecodeCase> {};

// The colours drawn come back as drawn, which holds only when the conversion and the tags both
// say BT.709 limited range (BT.601 shifts saturated red and blue by far more than the margin).
TEST_P(MovieWriterDecoding, decodedFrameMatchesTheDrawing)
{
    const DecodeCase& parameters = GetParam();
    // The output size is fixed; the third case draws at 160×90 and is scaled up to it.
    constexpr std::uint32_t width = 320;
    constexpr std::uint32_t height = 180;
    TemporaryFolder folder;
    const auto file = folder.path() / "colours.mp4";
    const auto picture =
        quadrantPicture(parameters.sourceWidth, parameters.sourceHeight, parameters.layout);
    {
        MovieWriter writer(file, videoSettings(width, height, 30, VideoProfile::high),
                           std::nullopt);
        for (int index = 0; index < 3; ++index) {
            writer.appendVideoFrame(framePixels(picture, parameters.sourceWidth,
                                                parameters.sourceHeight, parameters.layout),
                                    index);
        }
        writer.finish();
    }
    // Frame 1 is decoded to packed RGB, three bytes per pixel.
    const auto decoded = probe::decodeVideoFrameRGB(file, 1);
    ASSERT_EQ(decoded.size(), std::size_t{width} * height * 3);
    // Samples well inside each quadrant, away from the chroma blur at the borders.
    for (const auto& [x, y] : std::array<std::pair<std::uint32_t, std::uint32_t>, 4>{
             {{40, 30}, {280, 30}, {40, 150}, {280, 150}}}) {
        // The expected colour uses the output size, since scaling keeps the quadrants in place.
        const Rgb expected = quadrantColour(x, y, width, height);
        const std::uint8_t* pixel = decoded.data() + (std::size_t{y} * width + x) * 3;
        // A margin of 6 allows for encoding loss, but not for a matrix that does not match the
        // tags.
        EXPECT_NEAR(pixel[0], expected.red, 6) << x << "," << y;
        EXPECT_NEAR(pixel[1], expected.green, 6) << x << "," << y;
        EXPECT_NEAR(pixel[2], expected.blue, 6) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MovieWriterDecoding,
                         ::testing::Values(DecodeCase{PixelLayout::bgra, 320, 180},
                                           DecodeCase{PixelLayout::rgba, 320, 180},
                                           // Scaled up from a frame of another size.
                                           DecodeCase{PixelLayout::bgra, 160, 90}));

TEST(MovieWriter, monoSoundIsHeardOnBothSidesForItsLength)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "mono.mp4";
    const auto picture = quadrantPicture(64, 64, PixelLayout::bgra);
    {
        // The input is one channel at 44100 Hz and the output 48000 Hz, so resampling and the
        // upmix are both exercised.
        MovieWriter writer(file, videoSettings(64, 64, 30, VideoProfile::high),
                           AudioSettings{.sampleRate = 48000,
                                         .bitRate = 128'000,
                                         .inputSampleRate = 44100.0,
                                         .inputChannelCount = 1});
        writer.appendVideoFrame(framePixels(picture, 64, 64, PixelLayout::bgra), 0);
        // In uneven pieces, as a capture device delivers them.
        const auto tone = probe::sineWave(1000.0, 44100.0, 0, 66150, 0.5f);
        std::size_t offset = 0;
        // The pieces add up to 512 + 1000 + 64000 + 638 = 66150, the whole tone.
        for (const std::size_t piece : {512u, 1000u, 64000u, 638u}) {
            const std::array<std::span<const float>, 1> channel{
                std::span<const float>(tone).subspan(offset, piece)};
            writer.appendAudio(channel);
            offset += piece;
        }
        EXPECT_DOUBLE_EQ(writer.appendedAudioSeconds(), 1.5);
        // End index 45 is 1.5 s at 30 fps, which matches the sound.
        writer.finish(45);
    }
    const auto movie = probe::probeMovie(file);
    ASSERT_TRUE(movie);
    const probe::ProbedStream* sound = movie->firstStream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->channelCount, 2);
    EXPECT_EQ(sound->sampleRate, 48000);
    EXPECT_NEAR(sound->durationSeconds, 1.5, 0.05);
    const auto samples = probe::decodeAudioMono(file, 48000);
    ASSERT_GT(samples.size(), 48000u);
    // A sine of amplitude a has an RMS of a / √2; the upmix spreads the mono over both sides.
    const double level = probe::rootMeanSquare(std::span(samples).subspan(4800, 48000));
    EXPECT_GT(level, 0.15);
    EXPECT_LT(level, 0.45);
}

TEST(MovieWriter, refusesWhatItCannotWrite)
{
    TemporaryFolder folder;
    const auto picture = quadrantPicture(64, 64, PixelLayout::bgra);
    const auto frame = framePixels(picture, 64, 64, PixelLayout::bgra);

    // Width 65 is odd.
    EXPECT_THROW(MovieWriter(folder.path() / "odd.mp4",
                             videoSettings(65, 64, 30, VideoProfile::high), std::nullopt),
                 MediaError);
    // A rate of zero frames per second.
    EXPECT_THROW(MovieWriter(folder.path() / "rate.mp4",
                             videoSettings(64, 64, 0, VideoProfile::high), std::nullopt),
                 MediaError);
    // The parent folder does not exist.
    EXPECT_THROW(MovieWriter(folder.path() / "missing" / "folder.mp4",
                             videoSettings(64, 64, 30, VideoProfile::high), std::nullopt),
                 MediaError);

    MovieWriter writer(folder.path() / "order.mp4", videoSettings(64, 64, 30, VideoProfile::high),
                       std::nullopt);
    writer.appendVideoFrame(frame, 3);
    // An index equal to the last one appended.
    EXPECT_THROW(writer.appendVideoFrame(frame, 3), MediaError);
    FramePixels shortFrame = frame;
    // 100 bytes is far fewer than the 64 × 64 × 4 the frame claims.
    shortFrame.bytes = shortFrame.bytes.first(100);
    EXPECT_THROW(writer.appendVideoFrame(shortFrame, 4), MediaError);
    const std::vector<float> silence(100, 0.0f);
    const std::array<std::span<const float>, 2> channels{silence, silence};
    // The writer was built without audio settings, so sound has nowhere to go.
    EXPECT_THROW(writer.appendAudio(channels), MediaError);
    writer.finish();
    // After finish, both appending and a second finish throw.
    EXPECT_THROW(writer.appendVideoFrame(frame, 5), MediaError);
    EXPECT_THROW(writer.finish(), MediaError);
}

} // namespace
