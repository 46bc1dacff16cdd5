/*
 * Records a screen capture into a movie: callers hand in frames and game or microphone sound,
 * which are copied or appended under one mutex, and a worker thread started in the constructor
 * encodes them through the writer. A frame is kept only when it falls in a movie period not yet
 * taken, counted on the clock from construction, and frame buffers come from a pool bounded by
 * frameQueueCapacity and return to it after encoding. Sound is preceded by silence up to its first
 * arrival, and the microphone is mixed over the game sound before encoding. end() stops intake and
 * fixes the end time; finish() joins the worker, rethrows a worker failure, pads sound to that
 * time and closes the writer, returning the stored summary on later calls.
 */
#include "platform/media/ScreenRecorder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform::media {

namespace {

// Microphone sound kept while the game's has not caught up with it; beyond this the oldest
// goes, so a stalled game mix cannot make the microphone drift ever later.
constexpr double microphoneLeadSeconds = 0.25;

// An audio track exists only when at least one source is recorded; its input is always two
// channels at the capture rate, encoded at 44100 Hz and 160 kbit/s.
std::optional<AudioSettings> audioSettingsFor(const RecordingSettings& settings)
{
    if (!settings.recordsGameAudio && !settings.recordsMicrophone) {
        return std::nullopt;
    }
    return AudioSettings{.sampleRate = 44100,
                         .bitRate = 160'000,
                         .inputSampleRate = settings.audioSampleRate,
                         .inputChannelCount = 2};
}

// With zero capacity, appendFrame could never get a buffer and would drop every frame, so
// construction fails instead.
RecordingSettings checked(RecordingSettings settings)
{
    if (settings.frameQueueCapacity == 0) {
        throw MediaError("the recorder needs at least one frame buffer");
    }
    return settings;
}

} // namespace

// m_start is time zero for every frame index and for the first sound's offset; the worker starts
// in the body, after all members are initialized.
ScreenRecorder::ScreenRecorder(const std::filesystem::path& file, const RecordingSettings& settings,
                               const Clock& clock)
    : m_settings(checked(settings))
    , m_clock(clock)
    , m_writer(file, settings.video, audioSettingsFor(settings))
    , m_start(clock.now())
{
    m_worker = std::thread([this] { runWorker(); });
}

ScreenRecorder::~ScreenRecorder()
{
    // Only MediaError is swallowed here, because an exception leaving a destructor ends the
    // program.
    try {
        finish();
    } catch (const MediaError&) {
        // The owner let the recording go without asking how it ended.
    }
}

double ScreenRecorder::secondsSinceStart() const
{
    return std::chrono::duration<double>(m_clock.now() - m_start).count();
}

FrameOutcome ScreenRecorder::appendFrame(const FramePixels& frame)
{
    if (!frame.isWellFormed()) {
        return FrameOutcome::refused;
    }
    // Frames within one period share an index. At 30 fps, a frame at 0.05 s gets floor(1.5) = 1.
    auto index = static_cast<std::int64_t>(
        std::floor(secondsSinceStart() * m_settings.video.framesPerSecond));
    QueuedFrame slot;
    {
        const std::lock_guard lock(m_mutex);
        // Frames are refused after end() and after the worker has failed.
        if (m_stopping || m_failure) {
            return FrameOutcome::refused;
        }
        // This also turns away duplicates. At 120 calls a second and 30 fps, three of every four
        // calls land in a period already taken.
        if (index <= m_lastAcceptedIndex) {
            return FrameOutcome::notNeeded;
        }
        // The first frame also stands for the moments before it, so the picture starts with
        // the movie rather than after a blank lead.
        if (m_lastAcceptedIndex < 0) {
            index = 0;
        }
        // A returned buffer is reused first, then a new one is counted while fewer than the
        // capacity exist, and otherwise the frame is dropped. m_allocatedFrames counts buffers
        // both queued and held by the worker.
        if (!m_freeFrames.empty()) {
            slot = std::move(m_freeFrames.back());
            m_freeFrames.pop_back();
        } else if (m_allocatedFrames < m_settings.frameQueueCapacity) {
            ++m_allocatedFrames;
        } else {
            ++m_framesDropped;
            return FrameOutcome::dropped;
        }
        // The index is taken before the copy, so a concurrent caller in the same period is already
        // turned away while this copy runs.
        m_lastAcceptedIndex = index;
    }

    // The copy happens outside the lock, so a second caller and the worker never wait for it.
    const std::size_t rowBytes = std::size_t{frame.width} * 4;
    // Rows are packed tightly: only width × 4 bytes of each source row are copied, so any padding
    // past that in bytesPerRow is skipped (width 160 gives 640-byte rows).
    slot.pixels.resize(rowBytes * frame.height);
    for (std::uint32_t row = 0; row < frame.height; ++row) {
        std::memcpy(slot.pixels.data() + row * rowBytes,
                    frame.bytes.data() + std::size_t{row} * frame.bytesPerRow, rowBytes);
    }
    // Only the dimensions and layout travel with the buffer; encodeFrame points bytes at the
    // buffer when it encodes.
    slot.layout = FramePixels{.bytes = {},
                              .width = frame.width,
                              .height = frame.height,
                              .bytesPerRow = static_cast<std::uint32_t>(rowBytes),
                              .layout = frame.layout};
    slot.index = index;
    {
        const std::lock_guard lock(m_mutex);
        // Queue order follows when copies finish, not the index order, which is why the worker
        // looks for the smallest index.
        m_queuedFrames.push_back(std::move(slot));
    }
    m_wake.notify_one();
    return FrameOutcome::queued;
}

void ScreenRecorder::noteFirstSound(std::size_t frames)
{
    // Only the first sound arrival counts; a negative value means none has come yet.
    if (m_sound.leadingSilence >= 0) {
        return;
    }
    // The block is taken to end on arrival. 441 frames arriving at 0.5 s at 44100 Hz give 22050 −
    // 441 = 21609 frames of leading silence, never less than 0.
    const double arrival = secondsSinceStart() * m_settings.audioSampleRate;
    m_sound.leadingSilence =
        std::max<std::int64_t>(0, std::llround(arrival) - static_cast<std::int64_t>(frames));
}

void ScreenRecorder::appendGameAudio(std::span<const float> left, std::span<const float> right)
{
    // Mismatched or empty channels are ignored without any error.
    if (!m_settings.recordsGameAudio || left.size() != right.size() || left.empty()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        noteFirstSound(left.size());
        m_sound.left.insert(m_sound.left.end(), left.begin(), left.end());
        m_sound.right.insert(m_sound.right.end(), right.begin(), right.end());
    }
    m_wake.notify_one();
}

void ScreenRecorder::appendMicrophoneAudio(std::span<const float> samples)
{
    if (!m_settings.recordsMicrophone || samples.empty()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        // When game sound is recorded, it alone sets where sound starts.
        if (!m_settings.recordsGameAudio) {
            noteFirstSound(samples.size());
        }
        m_sound.microphone.insert(m_sound.microphone.end(), samples.begin(), samples.end());
    }
    m_wake.notify_one();
}

void ScreenRecorder::runWorker()
{
    try {
        while (true) {
            std::optional<QueuedFrame> frame;
            bool stopping = false;
            {
                std::unique_lock lock(m_mutex);
                // Only left is checked, because left and right always grow together.
                m_wake.wait(lock, [this] {
                    return m_stopping || !m_queuedFrames.empty() || !m_sound.left.empty() ||
                           !m_sound.microphone.empty();
                });
                stopping = m_stopping;
                if (!m_queuedFrames.empty()) {
                    // Two callers may queue out of order; the movie takes the earliest first.
                    const auto earliest =
                        std::min_element(m_queuedFrames.begin(), m_queuedFrames.end(),
                                         [](const QueuedFrame& a, const QueuedFrame& b) {
                                             return a.index < b.index;
                                         });
                    frame = std::move(*earliest);
                    m_queuedFrames.erase(earliest);
                }
            }
            // Sound goes out on every pass, before the frame taken in that pass, if any.
            encodeSound(false);
            if (frame) {
                encodeFrame(*frame);
                const std::lock_guard lock(m_mutex);
                m_freeFrames.push_back(std::move(*frame));
                // Going round again drains the queue; the loop breaks only on a pass that took no
                // frame while stopping.
                continue;
            }
            if (stopping) {
                break;
            }
        }
        // The final pass discards microphone sound that no game sound was left to carry.
        encodeSound(true);
    } catch (const MediaError&) {
        // After this, appendFrame refuses frames, and finish rethrows the error.
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
}

void ScreenRecorder::encodeFrame(QueuedFrame& frame)
{
    // Only the worker touches m_lastEncodedIndex, so no lock is needed; a frame that is not after
    // the last one encoded is counted as dropped.
    if (frame.index <= m_lastEncodedIndex) {
        const std::lock_guard lock(m_mutex);
        ++m_framesDropped;
        return;
    }
    FramePixels pixels = frame.layout;
    // The view points into the pooled buffer, which stays alive until runWorker returns it to the
    // pool.
    pixels.bytes = frame.pixels;
    m_writer.appendVideoFrame(pixels, frame.index);
    m_lastEncodedIndex = frame.index;
    const std::lock_guard lock(m_mutex);
    ++m_framesEncoded;
}

void ScreenRecorder::encodeSound(bool draining)
{
    if (!m_settings.recordsGameAudio && !m_settings.recordsMicrophone) {
        return;
    }
    PendingSound arrived;
    {
        const std::lock_guard lock(m_mutex);
        std::swap(arrived.left, m_sound.left);
        std::swap(arrived.right, m_sound.right);
        std::swap(arrived.microphone, m_sound.microphone);
        // The pending silence is taken once. The member is left at 0 after sound has started, so
        // later passes pad nothing, or at −1 if no sound has arrived yet, so noteFirstSound can
        // still set it.
        arrived.leadingSilence =
            std::exchange(m_sound.leadingSilence, m_sound.leadingSilence >= 0 ? 0 : -1);
    }
    if (arrived.leadingSilence > 0) {
        padSoundUntil(static_cast<double>(arrived.leadingSilence) / m_settings.audioSampleRate);
    }

    // With no game sound, the mono microphone is copied into both channels.
    if (!m_settings.recordsGameAudio) {
        // The microphone alone sets the pace, heard on both sides.
        arrived.left = arrived.microphone;
        arrived.right = std::move(arrived.microphone);
    } else if (m_settings.recordsMicrophone) {
        // Microphone sound accumulates and is added to the game sound sample by sample, as far as
        // both reach, clamped to [−1, 1]; any remainder waits for the next game sound.
        m_microphoneAhead.insert(m_microphoneAhead.end(), arrived.microphone.begin(),
                                 arrived.microphone.end());
        const std::size_t mixed = std::min(m_microphoneAhead.size(), arrived.left.size());
        for (std::size_t index = 0; index < mixed; ++index) {
            arrived.left[index] =
                std::clamp(arrived.left[index] + m_microphoneAhead[index], -1.0f, 1.0f);
            arrived.right[index] =
                std::clamp(arrived.right[index] + m_microphoneAhead[index], -1.0f, 1.0f);
        }
        m_microphoneAhead.erase(m_microphoneAhead.begin(),
                                m_microphoneAhead.begin() + static_cast<std::ptrdiff_t>(mixed));
        // At 44100 Hz the lead is 11025 frames; beyond that, the oldest samples go and the newest
        // are kept.
        const auto lead =
            static_cast<std::size_t>(microphoneLeadSeconds * m_settings.audioSampleRate);
        if (draining) {
            m_microphoneAhead.clear();
        } else if (m_microphoneAhead.size() > lead) {
            m_microphoneAhead.erase(m_microphoneAhead.begin(),
                                    m_microphoneAhead.end() - static_cast<std::ptrdiff_t>(lead));
        }
    }
    // Nothing is written on a pass with no game sound, even when microphone sound is waiting.
    if (!arrived.left.empty()) {
        const std::array<std::span<const float>, 2> channels{arrived.left, arrived.right};
        m_writer.appendAudio(channels);
    }
}

void ScreenRecorder::padSoundUntil(double seconds)
{
    // For a target of 1.0 s with 0.9 s written at 44100 Hz, 4410 frames of silence are added; less
    // than one frame adds nothing.
    const double missing = (seconds - m_writer.appendedAudioSeconds()) * m_settings.audioSampleRate;
    if (missing < 1.0) {
        return;
    }
    const std::vector<float> silence(static_cast<std::size_t>(std::llround(missing)), 0.0f);
    const std::array<std::span<const float>, 2> channels{silence, silence};
    m_writer.appendAudio(channels);
}

void ScreenRecorder::end()
{
    {
        const std::lock_guard lock(m_mutex);
        // Only the first call fixes the end time; later calls return at once.
        if (m_stopping) {
            return;
        }
        m_stopping = true;
        m_endSeconds = secondsSinceStart();
    }
    m_wake.notify_one();
}

RecordingSummary ScreenRecorder::finish()
{
    // Repeated calls return the stored summary without joining again.
    if (m_finished) {
        return m_summary;
    }
    m_finished = true;
    end();
    double endSeconds = 0.0;
    {
        const std::lock_guard lock(m_mutex);
        endSeconds = m_endSeconds;
    }
    // The join must come before reading m_failure and the counters, which the worker writes.
    m_worker.join();
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    if (m_settings.recordsGameAudio || m_settings.recordsMicrophone) {
        // The sound track is padded to the end time so it lasts as long as the picture.
        padSoundUntil(endSeconds);
    }
    // Rounded to the nearest period: 2.0 s at 30 fps gives 60.
    const auto endIndex =
        static_cast<std::int64_t>(std::llround(endSeconds * m_settings.video.framesPerSecond));
    m_writer.finish(endIndex);
    m_summary = RecordingSummary{.framesEncoded = m_framesEncoded,
                                 .framesDropped = m_framesDropped,
                                 .durationSeconds = endSeconds};
    return m_summary;
}

} // namespace platform::media
