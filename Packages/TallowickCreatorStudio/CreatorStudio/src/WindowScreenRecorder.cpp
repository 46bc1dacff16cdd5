#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"

#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"
#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace {

namespace audio = platform::audio;
namespace media = platform::media;

// The title of a recording that was never stopped by name.
constexpr const char* unnamedRecordingTitle = "TallowickRecording";

// About 23 ms of sound per tap block at the mix rate.
constexpr std::uint32_t tapBlockFrames = 1024;

std::span<const float> heldSamples(const audio::AudioPCMBuffer& buffer, std::uint32_t channel)
{
    return buffer.floatChannelData(channel).first(buffer.frameLength());
}

WindowScreenRecorder::Options withDefaultFolder(WindowScreenRecorder::Options options)
{
    if (!options.workingFolder) {
        options.workingFolder = [] {
            return TeskViralAutoClipper9x16V1030::defaultClipsDirectory();
        };
    }
    return options;
}

// The infix of the names recordings grow under: a recording killed on the way is saved under
// the name its temporary was made for.
constexpr const char* unnamedRecordingInfix = "_CreatorRec_";

std::int64_t secondsSince1970()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The name a recording grows under, also the one it keeps should nobody name it: one of its
// own, so that making it removes no temporary a killed recording left.
std::filesystem::path unnamedRecordingIn(const std::filesystem::path& folder)
{
    return folder / ClipFileNames::clipName(unnamedRecordingTitle, unnamedRecordingInfix,
                                            secondsSince1970());
}

bool isUnnamedRecording(const std::string& targetName)
{
    return targetName.starts_with(std::string(unnamedRecordingTitle) + unnamedRecordingInfix) &&
           targetName.ends_with(".mp4");
}

// Turns the fragments a recording grew in into an ordinary movie published under `destination`
// or, when that is taken, the first free numbered name beside it.
std::filesystem::path saveAsPlainMovie(const std::filesystem::path& fragments,
                                       const std::filesystem::path& destination)
{
    platform::AtomicFileInProgress movie(destination);
    media::remuxIntoPlainMovie(fragments, movie.path());
    return movie.publishUnderFreeName(destination, ClipFileNames::largestNumber);
}

} // namespace

WindowScreenRecorder::FrameSource::~FrameSource() = default;

WindowScreenRecorder::WindowScreenRecorder(GameAudio gameAudio, Options options)
    : m_gameAudio(std::move(gameAudio))
    , m_options(withDefaultFolder(std::move(options)))
{
}

WindowScreenRecorder::~WindowScreenRecorder()
{
    std::shared_ptr<media::ScreenRecorder> recorder;
    Taps taps;
    {
        const std::lock_guard lock(m_mutex);
        recorder = std::move(m_recorder);
        taps = std::exchange(m_taps, {});
    }
    if (taps.mix) {
        taps.mix->flush();
    }
    removeTaps(taps);
    if (recorder) {
        // Nobody asked for a name: what was recorded is kept under the one it grew for, and
        // only a movie that cannot be finished is removed.
        try {
            recorder->finish();
            saveAsPlainMovie(m_movieFile->path(), m_growingName);
        } catch (const std::exception&) {
            // The temporary goes with m_movieFile.
        }
    }
    // The movies being saved are finished first.
    m_savers.stop();
}

media::FrameOutcome WindowScreenRecorder::appendWindowFrame(const media::FramePixels& frame)
{
    m_lastFrameSize = (std::uint64_t{frame.width} << 32) | frame.height;
    std::shared_ptr<media::ScreenRecorder> recorder;
    {
        const std::lock_guard lock(m_mutex);
        recorder = m_recorder;
    }
    if (!recorder) {
        return media::FrameOutcome::refused;
    }
    return recorder->appendFrame(frame);
}

bool WindowScreenRecorder::isAvailable() const
{
    return media::MovieWriter::canEncodeH264();
}

void WindowScreenRecorder::setMicrophoneEnabled(bool enabled)
{
    m_microphoneEnabled = enabled;
}

WindowScreenRecorder::AudioEngines WindowScreenRecorder::gameAudioEngines() const
{
    AudioEngines engines;
    if (!m_gameAudio) {
        return engines;
    }
    for (std::shared_ptr<audio::AudioEngine>& engine : m_gameAudio()) {
        // A mixer takes one tap only, so an engine listed twice is heard once.
        if (engine && std::find(engines.begin(), engines.end(), engine) == engines.end()) {
            engines.push_back(std::move(engine));
        }
    }
    return engines;
}

media::RecordingSettings WindowScreenRecorder::settingsForNextRecording(bool recordsGameAudio) const
{
    media::RecordingSettings settings = m_options.settings;
    settings.recordsGameAudio = recordsGameAudio;
    settings.recordsMicrophone = recordsGameAudio && m_microphoneEnabled;
    settings.audioSampleRate = audio::AudioEngine::mixSampleRate;
    const std::uint64_t size = m_lastFrameSize;
    auto width = static_cast<std::uint32_t>(size >> 32);
    auto height = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
    if (m_options.frameSource) {
        const FrameSource::Size window = m_options.frameSource->frameSize();
        if (window.width >= 2 && window.height >= 2) {
            width = window.width;
            height = window.height;
        }
    }
    if (width >= 2 && height >= 2) {
        if (width > widestMovie) {
            height = static_cast<std::uint32_t>(std::lround(double(height) * widestMovie / width));
            width = widestMovie;
        }
        // 4:2:0 needs even sides.
        settings.video.width = std::max<std::uint32_t>(width & ~1u, 2);
        settings.video.height = std::max<std::uint32_t>(height & ~1u, 2);
    }
    return settings;
}

void WindowScreenRecorder::startRecording(Completion handler)
{
    std::unique_lock lock(m_mutex);
    if (m_recorder) {
        lock.unlock();
        handler(std::string("A recording is already running"));
        return;
    }
    const AudioEngines engines = gameAudioEngines();
    std::shared_ptr<media::ScreenRecorder> recorder;
    std::shared_ptr<platform::AtomicFileInProgress> movieFile;
    std::filesystem::path growingName;
    try {
        growingName = unnamedRecordingIn(m_options.workingFolder());
        movieFile = std::make_shared<platform::AtomicFileInProgress>(growingName);
        recorder = std::make_shared<media::ScreenRecorder>(
            movieFile->path(), settingsForNextRecording(!engines.empty()));
    } catch (const std::exception& error) {
        lock.unlock();
        movieFile.reset();
        handler(std::string(error.what()));
        return;
    }
    m_recorder = recorder;
    m_movieFile = std::move(movieFile);
    m_growingName = std::move(growingName);
    lock.unlock();
    Taps taps = installTaps(recorder, engines);
    lock.lock();
    m_taps = std::move(taps);
    lock.unlock();
    handler(std::nullopt);
}

WindowScreenRecorder::Taps
WindowScreenRecorder::installTaps(const std::shared_ptr<media::ScreenRecorder>& recorder,
                                  const AudioEngines& engines)
{
    // The sink is cleared before this recorder goes (see removeTaps), so it may hold it plainly.
    if (m_options.frameSource) {
        m_options.frameSource->setSink(
            [this](const media::FramePixels& frame) { appendWindowFrame(frame); });
    }
    Taps taps;
    if (engines.empty()) {
        return taps;
    }
    std::weak_ptr<media::ScreenRecorder> weakRecorder = recorder;
    taps.mix = std::make_shared<GameAudioMix>(
        engines.size(), audio::AudioEngine::mixSampleRate,
        [weakRecorder](std::span<const float> left, std::span<const float> right) {
            if (auto target = weakRecorder.lock()) {
                target->appendGameAudio(left, right);
            }
        });
    for (std::size_t source = 0; source < engines.size(); ++source) {
        const bool tapped = engines[source]->mainMixerNode()->installTap(
            0, tapBlockFrames, std::nullopt,
            [mix = taps.mix, source](const std::shared_ptr<audio::AudioPCMBuffer>& buffer,
                                     std::int64_t) {
                mix->append(source, heldSamples(*buffer, 0), heldSamples(*buffer, 1));
            });
        if (tapped) {
            taps.mixers.push_back(engines[source]);
        }
    }
    if (!m_microphoneEnabled) {
        return taps;
    }
    const bool microphoneTapped = engines.front()->inputNode()->installTap(
        0, tapBlockFrames, std::nullopt,
        [weakRecorder](const std::shared_ptr<audio::AudioPCMBuffer>& buffer, std::int64_t) {
            if (auto target = weakRecorder.lock()) {
                target->appendMicrophoneAudio(heldSamples(*buffer, 0));
            }
        });
    if (microphoneTapped) {
        taps.microphone = engines.front();
    }
    return taps;
}

void WindowScreenRecorder::removeTaps(const Taps& taps)
{
    if (m_options.frameSource) {
        m_options.frameSource->setSink({});
    }
    for (const std::shared_ptr<audio::AudioEngine>& engine : taps.mixers) {
        engine->mainMixerNode()->removeTap(0);
    }
    if (taps.microphone) {
        taps.microphone->inputNode()->removeTap(0);
    }
}

void WindowScreenRecorder::stopRecording(const std::filesystem::path& outputFile,
                                         SaveCompletion completion)
{
    std::unique_lock lock(m_mutex);
    if (!m_recorder) {
        lock.unlock();
        completion(std::string("No recording is running"), {});
        return;
    }
    std::shared_ptr<media::ScreenRecorder> recorder = std::move(m_recorder);
    std::shared_ptr<platform::AtomicFileInProgress> movieFile = std::move(m_movieFile);
    const Taps taps = std::exchange(m_taps, {});
    lock.unlock();
    // What the mix still holds for an engine a block behind goes in before the end.
    if (taps.mix) {
        taps.mix->flush();
    }
    recorder->end();
    removeTaps(taps);
    // Finishing drains the encoder, which takes a moment the caller's thread does not wait for.
    auto save = [recorder, movieFile = std::move(movieFile), outputFile,
                 completion = std::move(completion)]() mutable {
        std::filesystem::path saved;
        try {
            recorder->finish();
            saved = saveAsPlainMovie(movieFile->path(), outputFile);
        } catch (const std::exception& error) {
            movieFile.reset();
            completion(std::string(error.what()), {});
            return;
        }
        movieFile.reset();
        completion(std::nullopt, saved);
    };
    m_savers.post(std::move(save));
}

std::vector<std::filesystem::path>
WindowScreenRecorder::saveKilledRecordings(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> saved;
    platform::adoptAbandonedTemporaries(
        folder, [&](const std::filesystem::path& temporary, const std::string& targetName) {
            if (!isUnnamedRecording(targetName)) {
                // An export's half-written clip has nothing worth keeping.
                return true;
            }
            try {
                saved.push_back(saveAsPlainMovie(temporary, folder / targetName));
            } catch (const media::MediaError&) {
                // Killed before its first fragment was out: there is nothing to play.
            } catch (const std::filesystem::filesystem_error&) {
                // The disk refused the movie; the take is tried again at the next start.
                return false;
            }
            return true;
        });
    return saved;
}

void WindowScreenRecorder::cleanUpWorkingFolder(
    std::function<void(std::vector<std::filesystem::path> saved)> completion)
{
    m_savers.post([folder = m_options.workingFolder, completion = std::move(completion)] {
        std::vector<std::filesystem::path> saved = saveKilledRecordings(folder());
        if (completion) {
            completion(std::move(saved));
        }
    });
}
