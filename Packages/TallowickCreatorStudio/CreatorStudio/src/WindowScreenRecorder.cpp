#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"

#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"
#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"

#include <cmath>
#include <system_error>

namespace {

namespace audio = platform::audio;
namespace media = platform::media;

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

void removeQuietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

WindowScreenRecorder::WindowScreenRecorder(std::shared_ptr<audio::AudioEngine> audioEngine,
                                           Options options)
    : m_audioEngine(std::move(audioEngine))
    , m_options(withDefaultFolder(std::move(options)))
{
}

WindowScreenRecorder::~WindowScreenRecorder()
{
    removeTaps();
    std::shared_ptr<media::ScreenRecorder> recorder;
    {
        const std::lock_guard lock(m_mutex);
        recorder = std::move(m_recorder);
    }
    if (recorder) {
        try {
            recorder->finish();
        } catch (const media::MediaError&) {
            // Nobody is left to tell; the partial movie goes below.
        }
        removeQuietly(m_partialFile);
    }
    // The jthreads of movies being saved are joined here.
    const std::lock_guard lock(m_mutex);
    m_savers.clear();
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

media::RecordingSettings WindowScreenRecorder::settingsForNextRecording() const
{
    media::RecordingSettings settings = m_options.settings;
    settings.recordsGameAudio = m_audioEngine != nullptr;
    settings.recordsMicrophone = m_audioEngine != nullptr && m_microphoneEnabled;
    settings.audioSampleRate = audio::AudioEngine::mixSampleRate;
    const std::uint64_t size = m_lastFrameSize;
    auto width = static_cast<std::uint32_t>(size >> 32);
    auto height = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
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
    std::shared_ptr<media::ScreenRecorder> recorder;
    std::filesystem::path partialFile;
    try {
        partialFile = ClipFileNames::reserveUniqueFile(m_options.workingFolder(),
                                                       ".TallowickRecording.partial.mp4");
        recorder = std::make_shared<media::ScreenRecorder>(partialFile, settingsForNextRecording());
    } catch (const std::exception& error) {
        lock.unlock();
        if (!partialFile.empty()) {
            removeQuietly(partialFile);
        }
        handler(std::string(error.what()));
        return;
    }
    m_recorder = recorder;
    m_partialFile = partialFile;
    lock.unlock();
    installTaps(recorder);
    handler(std::nullopt);
}

void WindowScreenRecorder::installTaps(const std::shared_ptr<media::ScreenRecorder>& recorder)
{
    if (!m_audioEngine) {
        return;
    }
    std::weak_ptr<media::ScreenRecorder> weakRecorder = recorder;
    m_audioEngine->mainMixerNode()->installTap(
        0, tapBlockFrames, std::nullopt,
        [weakRecorder](const std::shared_ptr<audio::AudioPCMBuffer>& buffer, std::int64_t) {
            if (auto target = weakRecorder.lock()) {
                target->appendGameAudio(heldSamples(*buffer, 0), heldSamples(*buffer, 1));
            }
        });
    if (!m_microphoneEnabled) {
        return;
    }
    // FIXME: the engine opens the microphone when it starts; asking for its input node while it
    // already runs records nothing until its next start.
    m_microphoneTapped = m_audioEngine->inputNode()->installTap(
        0, tapBlockFrames, std::nullopt,
        [weakRecorder](const std::shared_ptr<audio::AudioPCMBuffer>& buffer, std::int64_t) {
            if (auto target = weakRecorder.lock()) {
                target->appendMicrophoneAudio(heldSamples(*buffer, 0));
            }
        });
}

void WindowScreenRecorder::removeTaps()
{
    if (!m_audioEngine) {
        return;
    }
    m_audioEngine->mainMixerNode()->removeTap(0);
    if (m_microphoneTapped) {
        m_audioEngine->inputNode()->removeTap(0);
        m_microphoneTapped = false;
    }
}

void WindowScreenRecorder::stopRecording(const std::filesystem::path& outputFile,
                                         Completion completion)
{
    std::unique_lock lock(m_mutex);
    if (!m_recorder) {
        lock.unlock();
        completion(std::string("No recording is running"));
        return;
    }
    std::shared_ptr<media::ScreenRecorder> recorder = std::move(m_recorder);
    const std::filesystem::path partialFile = std::move(m_partialFile);
    lock.unlock();
    recorder->end();
    removeTaps();
    // Finishing drains the encoder, which takes a moment the caller's thread does not wait for.
    auto save = [recorder, partialFile, outputFile, completion = std::move(completion)] {
        try {
            recorder->finish();
            std::filesystem::rename(partialFile, outputFile);
        } catch (const std::exception& error) {
            removeQuietly(partialFile);
            completion(std::string(error.what()));
            return;
        }
        completion(std::nullopt);
    };
    lock.lock();
    m_savers.emplace_back(std::move(save));
}
