/*
 * Turns microphone input into compressed voice packets and plays received packets back as
 * positioned stereo sound. A tap on the input node hands each buffer to captured(), which
 * downsamples channel 0 toward 16 kHz and gates it on loudness. It then encodes the buffer and
 * passes it to the handler set with setOnEncodedVoicePacket. ingestRemoteVoicePacket decodes a
 * packet, checks its rate and length, and shapes it with spatializeVoice. It then schedules the
 * result on one player per speaker; queueFor creates these players and releaseSpeakersOtherThan
 * removes them.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskLive3DProximityVoiceEngineV1170.h"

#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

using platform::audio::AudioFormat;
using platform::audio::AudioPCMBuffer;
using platform::audio::AudioPlayerNode;

bool isFinite(glm::vec3 vector)
{
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
}

std::uint32_t decimationFactor(double inputSampleRate)
{
    // Input rate over 16 kHz, rounded: 48 kHz and 44.1 kHz (2.76 rounded) both give 3, and 16 kHz
    // or lower gives 1.
    return std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::round(inputSampleRate / 16000.0)));
}

} // namespace

TeskLive3DProximityVoiceEngineV1170::TeskLive3DProximityVoiceEngineV1170(
    const platform::Clock& clock)
    : m_clock(clock)
    , m_audioEngine(std::make_unique<platform::audio::AudioEngine>())
{
}

TeskLive3DProximityVoiceEngineV1170::~TeskLive3DProximityVoiceEngineV1170()
{
    stop();
}

void TeskLive3DProximityVoiceEngineV1170::startLiveCaptureAndPlayback()
{
    if (m_isRunning) {
        return;
    }
    const auto& input = m_audioEngine->inputNode();
    const std::optional<AudioFormat> inputFormat = input->outputFormat(0);
    // Without a usable input format no tap is installed, and the engine still starts for playback
    // only.
    if (inputFormat && inputFormat->sampleRate > 0.0 && inputFormat->channelCount >= 1) {
        m_tapInstalled = input->installTap(0, captureBufferFrames, inputFormat,
                                           [this](const std::shared_ptr<AudioPCMBuffer>& buffer,
                                                  std::int64_t) { captured(buffer); });
    }
    // If the audio engine will not start, the tap is removed again and m_isRunning stays false, so
    // a later call installs the tap afresh.
    if (!m_audioEngine->start()) {
        if (m_tapInstalled) {
            input->removeTap(0);
            m_tapInstalled = false;
        }
        return;
    }
    // Players created or stopped while the engine was stopped are not playing, so they are started
    // here.
    for (auto& [speakerId, queue] : m_speakers) {
        queue.player->play();
    }
    m_isRunning = true;
}

void TeskLive3DProximityVoiceEngineV1170::stop()
{
    if (!m_isRunning) {
        return;
    }
    if (m_tapInstalled) {
        m_audioEngine->inputNode()->removeTap(0);
        m_tapInstalled = false;
    }
    // Players are stopped but stay attached, so the speaker table survives a stop and a later
    // start resumes them.
    for (auto& [speakerId, queue] : m_speakers) {
        queue.player->stop();
    }
    m_audioEngine->stop();
    m_isRunning = false;
}

void TeskLive3DProximityVoiceEngineV1170::setOnEncodedVoicePacket(VoicePacketHandler handler)
{
    // The handler is stored as one shared pointer, and an empty handler is stored as null.
    // captured() loads its own copy, so a handler replaced during a call stays alive until that
    // call ends.
    m_onEncodedVoicePacket.store(
        handler ? std::make_shared<const VoicePacketHandler>(std::move(handler)) : nullptr);
}

void TeskLive3DProximityVoiceEngineV1170::captured(const std::shared_ptr<AudioPCMBuffer>& buffer)
{
    if (!buffer || buffer->frameLength() == 0 || buffer->format().channelCount == 0) {
        return;
    }
    // Runs from the tap's callback; only the first channel is encoded, so a multi-channel
    // microphone is sent as its first channel alone.
    const std::span<const float> channel0 =
        std::as_const(*buffer).floatChannelData(0).first(buffer->frameLength());
    std::optional<CapturedPacket> packet =
        encodeCaptureBuffer(channel0, buffer->format().sampleRate);
    const std::shared_ptr<const VoicePacketHandler> handler = m_onEncodedVoicePacket.load();
    if (packet && handler) {
        (*handler)(std::move(packet->packet), packet->level);
    }
}

std::optional<TeskLive3DProximityVoiceEngineV1170::CapturedPacket>
TeskLive3DProximityVoiceEngineV1170::encodeCaptureBuffer(std::span<const float> channel0,
                                                         double inputSampleRate)
{
    if (channel0.empty() || !(inputSampleRate > 0.0) || !std::isfinite(inputSampleRate)) {
        return std::nullopt;
    }
    const std::uint32_t factor = decimationFactor(inputSampleRate);
    std::vector<float> taken;
    taken.reserve((channel0.size() + factor - 1) / factor);
    double sumOfSquares = 0.0;
    // Every factor-th frame is kept, so 480 frames at 48 kHz give 160 samples; the level is the
    // RMS of the kept samples only.
    for (std::size_t frame = 0; frame < channel0.size(); frame += factor) {
        taken.push_back(channel0[frame]);
        sumOfSquares += static_cast<double>(channel0[frame]) * channel0[frame];
    }
    const auto level =
        static_cast<float>(std::sqrt(sumOfSquares / static_cast<double>(taken.size())));
    // A level at or below captureGateLevel, or NaN, sends nothing, so silence produces no packets.
    if (!(level > captureGateLevel)) {
        return std::nullopt;
    }
    // The rate that really leaves, so that a 44.1 kHz microphone does not play 9 % fast.
    const double leavingRate = std::min(inputSampleRate / factor, 65535.0);
    return CapturedPacket{TeskIMAADPCMVoiceCodecV1170::encodeFloat32Packet(
                              taken, static_cast<std::uint16_t>(std::lround(leavingRate))),
                          std::min(level * 6.0f, 1.0f)};
}

float TeskLive3DProximityVoiceEngineV1170::occludedCutoffHz(std::int64_t occludingWalls)
{
    const auto walls = static_cast<float>(std::max<std::int64_t>(occludingWalls, 0));
    // Each wall keeps 32 % of the cutoff, down to a floor of 480 Hz. No walls give 11000 Hz, one
    // gives 3520 Hz and two give about 1126 Hz. Three walls already reach the floor, and a
    // negative count counts as zero.
    return std::max(11000.0f * std::pow(0.32f, walls), 480.0f);
}

std::optional<TeskLive3DProximityVoiceEngineV1170::StereoVoice>
TeskLive3DProximityVoiceEngineV1170::spatializeVoice(std::span<const float> samples,
                                                     double sampleRate, glm::vec3 listenerPos,
                                                     glm::vec3 listenerRight, glm::vec3 speakerPos,
                                                     std::int64_t occludingWalls)
{
    const float rightLength = glm::length(listenerRight);
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || !isFinite(listenerPos) ||
        !isFinite(speakerPos) || !isFinite(listenerRight) || !(rightLength > 0.0f) ||
        !std::isfinite(rightLength)) {
        return std::nullopt;
    }
    const glm::vec3 relative = speakerPos - listenerPos;
    // The 0.35 minimum keeps the direction defined when speaker and listener share a position.
    const float distance = std::max(glm::length(relative), 0.35f);
    if (!std::isfinite(distance)) {
        return std::nullopt;
    }
    const glm::vec3 direction = relative / distance;
    const float alignment = glm::dot(direction, listenerRight / rightLength);
    // Equal-power pan: alignment from -1 (fully left) to 1 (fully right) maps to an angle of 0 to
    // pi/2, and the left and right gains are its cosine and sine. A speaker straight ahead gets
    // about 0.707 of the gain in each ear; one straight to the right gets none on the left.
    const float panAngle =
        (std::clamp(alignment, -1.0f, 1.0f) + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    // Full volume out to 27.5 m, fading linearly to silence at 32 m. The distance term then gives
    // about 0.88 at 1 m and 0.22 at 5 m.
    const float fade = std::clamp((32.0f - distance) / 4.5f, 0.0f, 1.0f);
    const float gain = fade / (1.0f + 0.14f * distance * distance);
    const double cutoff = occludedCutoffHz(occludingWalls);
    // One-pole low-pass coefficient dt / (dt + RC), with RC = 1 / (2 pi cutoff). At 16 kHz it is
    // about 0.81 for 11000 Hz, so nearly everything passes, and about 0.31 behind two walls.
    const auto coefficient = static_cast<float>(
        (1.0 / sampleRate) / (1.0 / sampleRate + 1.0 / (2.0 * std::numbers::pi * cutoff)));
    // 0.058 stays a double: in single precision 16000 x 0.058 would give 927 samples.
    const auto echoLength = static_cast<std::size_t>(std::max(std::floor(sampleRate * 0.058), 1.0));

    // The filter and echo start from silence on every call, so nothing carries from one packet
    // into the next.
    std::vector<float> echo(echoLength, 0.0f);
    std::size_t echoIndex = 0;
    float filtered = 0.0f;
    StereoVoice voice;
    voice.left.reserve(samples.size());
    voice.right.reserve(samples.size());
    const float leftGain = gain * std::cos(panAngle);
    const float rightGain = gain * std::sin(panAngle);
    for (const float sample : samples) {
        filtered = filtered + coefficient * (sample - filtered);
        // A single delay line: each sample returns 58 ms later at 0.24 of its level, and 0.35 of
        // that echo is written back for fainter repeats.
        const float wet = 0.24f * echo[echoIndex];
        echo[echoIndex] = filtered + 0.35f * wet;
        echoIndex = (echoIndex + 1) % echoLength;
        voice.left.push_back(std::clamp(leftGain * (filtered + wet), -1.0f, 1.0f));
        voice.right.push_back(std::clamp(rightGain * (filtered + wet), -1.0f, 1.0f));
    }
    return voice;
}

TeskLive3DProximityVoiceEngineV1170::SpeakerQueue*
TeskLive3DProximityVoiceEngineV1170::queueFor(const std::string& speakerId)
{
    auto found = m_speakers.find(speakerId);
    if (found == m_speakers.end()) {
        // At maximumSpeakers a new speaker gets no player, and existing speakers keep theirs until
        // releaseSpeakersOtherThan removes them.
        if (m_speakers.size() >= maximumSpeakers) {
            return nullptr;
        }
        auto player = std::make_shared<AudioPlayerNode>();
        m_audioEngine->attach(player);
        m_audioEngine->connect(player, m_audioEngine->mainMixerNode(),
                               AudioFormat{targetSampleRate, 2});
        if (m_isRunning) {
            player->play();
        }
        found = m_speakers.emplace(speakerId, SpeakerQueue{player, m_clock.now()}).first;
    }
    return &found->second;
}

void TeskLive3DProximityVoiceEngineV1170::releaseSpeakersOtherThan(
    const std::vector<std::string>& speakerIds)
{
    // Each speaker not named in speakerIds has its player stopped and detached, then its entry
    // erased; named ids without a queue are not created.
    std::erase_if(m_speakers, [&](const auto& entry) {
        if (std::find(speakerIds.begin(), speakerIds.end(), entry.first) != speakerIds.end()) {
            return false;
        }
        entry.second.player->stop();
        m_audioEngine->detach(entry.second.player);
        return true;
    });
}

void TeskLive3DProximityVoiceEngineV1170::ingestRemoteVoicePacket(
    std::span<const std::uint8_t> packet, const std::string& speakerId, glm::vec3 listenerPos,
    glm::vec3 listenerRight, glm::vec3 speakerPos, std::int64_t occludingWalls)
{
    // While stopped, packets are dropped without being counted in the statistics.
    if (!m_isRunning) {
        return;
    }
    const std::optional<TeskIMAADPCMVoiceCodecV1170::DecodedVoice> decoded =
        TeskIMAADPCMVoiceCodecV1170::decodeToFloat32(packet);
    if (!decoded) {
        return;
    }
    if (std::find(acceptedSampleRates.begin(), acceptedSampleRates.end(), decoded->sampleRate) ==
        acceptedSampleRates.end()) {
        ++m_ingestStatistics.droppedSampleRate;
        return;
    }
    // The queue limit only drops what was queued before, so a packet longer than the limit
    // would hold the speaker's player for as long as it lasts.
    if (static_cast<double>(decoded->samples.size()) / decoded->sampleRate >
        std::chrono::duration<double>(maximumQueuedLatency).count()) {
        ++m_ingestStatistics.droppedTooLong;
        return;
    }
    const std::optional<StereoVoice> voice =
        spatializeVoice(decoded->samples, decoded->sampleRate, listenerPos, listenerRight,
                        speakerPos, occludingWalls);
    const std::optional<AudioFormat> format = AudioFormat::standard(decoded->sampleRate, 2);
    if (!voice || voice->left.empty() || !format) {
        return;
    }
    const auto frames = static_cast<std::uint32_t>(voice->left.size());
    const std::shared_ptr<AudioPCMBuffer> buffer = AudioPCMBuffer::make(*format, frames);
    if (!buffer) {
        return;
    }
    std::copy(voice->left.begin(), voice->left.end(), buffer->floatChannelData(0).begin());
    std::copy(voice->right.begin(), voice->right.end(), buffer->floatChannelData(1).begin());
    buffer->setFrameLength(frames);

    // A speaker slot is taken only after every other check has passed, so a packet that fails to
    // decode or spatialize never uses up one of the maximumSpeakers queues.
    SpeakerQueue* const speaker = queueFor(speakerId);
    if (speaker == nullptr) {
        ++m_ingestStatistics.droppedOverSpeakerCapacity;
        return;
    }
    SpeakerQueue& queue = *speaker;
    const platform::Instant now = m_clock.now();
    const auto duration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / decoded->sampleRate));
    // queuedUntil marks when this speaker's scheduled audio runs out; a drained player is brought
    // up to now, so its idle time is not counted as backlog.
    if (queue.queuedUntil < now) {
        queue.queuedUntil = now;
    }
    if (queue.queuedUntil + duration - now > maximumQueuedLatency) {
        // Behind by more than the limit: what this speaker still had queued is the oldest.
        queue.player->stop();
        queue.player->play();
        // Counting restarts from now, so after this packet the tracked lag is only the packet's
        // own duration.
        queue.queuedUntil = now;
    }
    queue.player->scheduleBuffer(buffer);
    queue.queuedUntil += duration;
}
