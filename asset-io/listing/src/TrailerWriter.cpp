/*
 * Renders the store trailer and writes it as an H.264 movie with stereo audio. Each act starts at
 * a frame scaled from a fixed 900-frame plan, and at that frame the world is reset to the act's
 * promo scenario. Each frame, the orbit advances, the world steps and the render is composited
 * with the act's caption card. One-second soundtrack chunks are fed as the frame times pass them.
 * The movie is built in a file beside its destination, swapped in only after a clean finish, then
 * measured from disk.
 */
#include "asset-io/listing/TrailerWriter.h"

#include "asset-io/listing/TrailerError.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/media/MovieWriter.h"

#include <array>
#include <limits>
#include <memory>

TrailerError::TrailerError(Code code, const std::string& reason)
    : std::runtime_error(reason)
    , m_code(code)
{
}

// The lambda holds the renderer by reference, so the renderer must outlive every call of the
// returned function.
OffscreenRender offscreenRenderOf(VollaryMetal4Renderer& renderer)
{
    return [&renderer](std::int64_t width, std::int64_t height) {
        return renderer.renderOffscreenRetinaFrame(width, height);
    };
}

namespace VollarySubmissionMediaForge {

namespace {

constexpr std::int64_t storeTrailerFrames = 900;
// First frames of the four acts in a 900-frame trailer. They are scaled to the real frame count in
// trailerActFirstFrame.
constexpr std::array<std::int64_t, 4> storeActFirstFrames = {0, 225, 450, 690};
constexpr float orbitYawPerFrame = 0.0032f;
constexpr float frameStep = 1.0f / 60.0f;
constexpr std::int64_t averageVideoBitRate = 13'500'000;
constexpr std::int64_t audioBitRate = 192'000;

std::vector<std::optional<platform::draw::Canvas>>
makeCaptionCards(const VollaryPlayableGameWorld& world, const TrailerSettings& settings)
{
    const std::vector<TrailerActCaption> captions = world.trailerActCaptions();
    std::vector<std::optional<platform::draw::Canvas>> cards;
    for (std::size_t act = 0; act < trailerActPromoPositions.size(); ++act) {
        // Acts without a caption use the fallback text. A card whose overlay could not be made is
        // empty, and that act is then drawn without one.
        const bool listed = act < captions.size();
        cards.push_back(makeCaptionOverlay(
            settings.width, settings.height,
            listed ? captions[act].headline : std::string(fallbackCaptionHeadline),
            listed ? captions[act].subline : std::string(fallbackCaptionSubline)));
    }
    return cards;
}

platform::media::MovieWriter openMovie(const std::filesystem::path& to,
                                       const TrailerSettings& settings)
{
    // Checked first, so a missing encoder reports the same error code as a writer that fails to
    // open.
    if (!platform::media::MovieWriter::canEncodeH264()) {
        throw TrailerError(TrailerError::Code::cannotStartWriting,
                           "this machine has no H.264 encoder");
    }
    platform::media::VideoSettings video;
    video.width = settings.width;
    video.height = settings.height;
    video.framesPerSecond = trailerFramesPerSecond;
    video.averageBitRate = averageVideoBitRate;
    // At most one key frame per second of video.
    video.maximumKeyFrameInterval = trailerFramesPerSecond;
    video.profile = platform::media::VideoProfile::high;
    platform::media::AudioSettings audio;
    audio.sampleRate = soundtrackSampleRate;
    audio.bitRate = audioBitRate;
    audio.inputSampleRate = soundtrackSampleRate;
    audio.inputChannelCount = 2;
    try {
        return platform::media::MovieWriter(to, video, audio);
    } catch (const platform::media::MediaError& error) {
        throw TrailerError(TrailerError::Code::cannotStartWriting, error.what());
    }
}

// A folder that takes no file beside the movie is a movie that cannot be started.
std::unique_ptr<platform::AtomicFileInProgress> fileBeside(const std::filesystem::path& to)
{
    try {
        return std::make_unique<platform::AtomicFileInProgress>(to);
    } catch (const std::filesystem::filesystem_error& error) {
        throw TrailerError(TrailerError::Code::cannotStartWriting, error.what());
    }
}

// Hands one second of the soundtrack to the movie, split into its two channels.
class SoundtrackFeed {
public:
    explicit SoundtrackFeed(std::vector<std::int16_t> samples)
        : m_samples(std::move(samples))
    {
    }

    // Appends the chunks that start before `seconds`; false once the soundtrack is used up.
    bool appendUpTo(platform::media::MovieWriter& movie, double seconds)
    {
        // Chunk k is appended once the frame time passes k seconds. Frame 0, at 0 s, appends
        // nothing; frame 1, at 1/60 s, appends chunk 0.
        while (static_cast<double>(m_nextChunk) < seconds) {
            const std::optional<AudioChunk> chunk =
                makeAudioSampleBufferInt16(m_samples, m_nextChunk * soundtrackSampleRate,
                                           soundtrackSampleRate, soundtrackSampleRate);
            if (!chunk) {
                return false;
            }
            ++m_nextChunk;
            const std::size_t frames = chunk->interleaved.size() / 2;
            m_left.resize(frames);
            m_right.resize(frames);
            for (std::size_t frame = 0; frame < frames; ++frame) {
                // Scaled by 32768 so the float channels stay within −1 to 1.
                m_left[frame] = chunk->interleaved[frame * 2] / 32768.0f;
                m_right[frame] = chunk->interleaved[frame * 2 + 1] / 32768.0f;
            }
            const std::array<std::span<const float>, 2> channels = {m_left, m_right};
            movie.appendAudio(channels);
        }
        return true;
    }

private:
    std::vector<std::int16_t> m_samples;
    std::int64_t m_nextChunk = 0;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace

// Multiplies before dividing to keep integer precision. With 450 frames the acts start at 0, 112,
// 225 and 345.
std::int64_t trailerActFirstFrame(std::int64_t act, std::int64_t frameCount)
{
    return storeActFirstFrames[static_cast<std::size_t>(act)] * frameCount / storeTrailerFrames;
}

// The last act whose first frame is at or before `frame`. In 900 frames, frame 460 is act 2.
std::int64_t trailerActOfFrame(std::int64_t frame, std::int64_t frameCount)
{
    std::int64_t act = 0;
    while (act + 1 < static_cast<std::int64_t>(storeActFirstFrames.size()) &&
           frame >= trailerActFirstFrame(act + 1, frameCount)) {
        ++act;
    }
    return act;
}

// Moves the world through every act's promo scenario and leaves it in the last one visited. An act
// whose caption names no mode counts as agreeing.
bool trailerActsShowTheirGames(VollaryPlayableGameWorld& world)
{
    const std::vector<TrailerActCaption> captions = world.trailerActCaptions();
    bool agree = true;
    for (std::size_t act = 0; act < trailerActPromoPositions.size() && act < captions.size();
         ++act) {
        world.configureForPromoScenario(trailerActPromoPositions[act]);
        const std::optional<std::int64_t> named = captions[act].namedModeIndex;
        agree = agree && (!named || *named == world.activeModeIndex());
    }
    return agree;
}

TrailerMeasurement render1080p60StereoTrailer(VollaryPlayableGameWorld& world,
                                              const OffscreenRender& render,
                                              const std::filesystem::path& to,
                                              const TrailerSettings& settings)
{
    // The movie grows beside its destination and replaces the file there only once it is
    // complete, so that a run that fails or is killed leaves the earlier trailer as it was.
    const std::unique_ptr<platform::AtomicFileInProgress> movieFile = fileBeside(to);
    platform::media::MovieWriter movie = openMovie(movieFile->path(), settings);

    const std::vector<std::optional<platform::draw::Canvas>> cards =
        makeCaptionCards(world, settings);
    // Soundtrack length matches the movie: frameCount divided by the frame rate.
    SoundtrackFeed soundtrack(synthesizeStereoPCMInt16(static_cast<double>(settings.frameCount) /
                                                       trailerFramesPerSecond));
    platform::draw::Canvas frameCanvas(settings.width, settings.height);
    const platform::draw::Rect wholeFrame{0, 0, static_cast<double>(settings.width),
                                          static_cast<double>(settings.height)};

    // The writer stops taking frames at its first failure, as a movie writer leaves its writing
    // state; what was written up to then is still completed and measured.
    bool writing = frameCanvas.isValid();
    std::optional<std::int64_t> lastAppended;
    // An invalid frame canvas means the loop never runs.
    for (std::int64_t frame = 0; frame < settings.frameCount && writing; ++frame) {
        const std::int64_t act = trailerActOfFrame(frame, settings.frameCount);
        // The scenario and camera are reset only at an act's first frame; the frames in between
        // keep orbiting from there.
        if (frame == trailerActFirstFrame(act, settings.frameCount)) {
            world.configureForPromoScenario(
                trailerActPromoPositions[static_cast<std::size_t>(act)]);
            world.convergeCameraImmediately();
        }
        world.setOrbitYaw(world.orbitYaw() + orbitYawPerFrame);
        world.step(frameStep);

        const VollaryMetal4Renderer::OffscreenFrame rendered =
            render(settings.width, settings.height);
        // A frame that fails to render is skipped without being appended, and no audio is fed for
        // it.
        if (!rendered.image) {
            continue;
        }
        frameCanvas.drawImage(*rendered.image, wholeFrame);
        // The card is handed over as premultiplied pixels and stretched over the whole frame,
        // which it already matches in size.
        if (const auto& card = cards[static_cast<std::size_t>(act)]) {
            frameCanvas.drawImage(platform::draw::PremultipliedPixels{card->pixels(), card->width(),
                                                                      card->height(),
                                                                      card->bytesPerRow()},
                                  wholeFrame);
        }
        try {
            // Audio is fed up to this frame's time before the frame itself, so sound stays level
            // with the video.
            soundtrack.appendUpTo(movie, static_cast<double>(frame) / trailerFramesPerSecond);
            movie.appendVideoFrame({frameCanvas.pixels(), settings.width, settings.height,
                                    frameCanvas.bytesPerRow(), platform::media::PixelLayout::bgra},
                                   frame);
            lastAppended = frame;
        } catch (const platform::media::MediaError&) {
            writing = false;
        }
    }

    try {
        if (writing) {
            // Whatever is left of the soundtrack: it ends before any later second.
            soundtrack.appendUpTo(movie, std::numeric_limits<double>::infinity());
        }
        // Passes one past the last appended frame, or nothing when no frame was appended.
        movie.finish(lastAppended ? std::optional<std::int64_t>(*lastAppended + 1) : std::nullopt);
    } catch (const platform::media::MediaError&) {
        writing = false;
    }
    // A movie the writer gave up on is not this run's trailer: the earlier one stays, and the
    // run measures as nothing written.
    if (!writing) {
        return TrailerMeasurement{};
    }
    try {
        movieFile->replaceTarget();
    } catch (const std::filesystem::filesystem_error&) {
        return TrailerMeasurement{};
    }
    // Measures the file at its destination, after the replacement has put the new movie there.
    return measureMovie(to);
}

} // namespace VollarySubmissionMediaForge
