/*
 * Keeps the main mixer and the attached player nodes, lends each node the engine's shared running
 * flag, and drives the mixer from one of two pullers: the SDL output callback through
 * renderToDevice, or the caller through renderOffline. start opens the devices before setting the
 * flag; stop closes them, clears the flag, then stops every node. The capture device feeds the
 * input node from its own callback.
 */
#include "platform/audio/AudioEngine.h"

#include "SdlAudioDevice.h"

#include <algorithm>

namespace platform::audio {

namespace {

// The microphone is captured in mono at the mix rate, in blocks of this many frames.
constexpr std::uint16_t captureBufferFrames = 1024;

} // namespace

AudioEngine::AudioEngine()
    : m_mainMixer(new AudioMixerNode(mixFormat()))
    , m_deviceLeft(deviceBufferFrames)
    , m_deviceRight(deviceBufferFrames)
{
}

AudioEngine::~AudioEngine()
{
    // Nodes held elsewhere may outlive the engine, so each is disconnected from the mixer and
    // detached before the members go.
    stop();
    for (const auto& node : m_nodes) {
        m_mainMixer->disconnectInput(node.get());
        node->detachFromEngine();
    }
}

bool AudioEngine::attach(const std::shared_ptr<AudioPlayerNode>& node)
{
    // A null node, or one already attached to an engine, is refused, so m_nodes never holds a node
    // twice.
    if (!node || node->isAttached()) {
        return false;
    }
    // The node shares m_running rather than a copy, so its play() sees whether this engine runs.
    node->attachToEngine(m_running);
    m_nodes.push_back(node);
    return true;
}

void AudioEngine::detach(const std::shared_ptr<AudioPlayerNode>& node)
{
    // Null or foreign nodes are not in m_nodes, so detaching them does nothing.
    const auto found = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (found == m_nodes.end()) {
        return;
    }
    m_mainMixer->disconnectInput(node.get());
    node->detachFromEngine();
    m_nodes.erase(found);
}

bool AudioEngine::connect(const std::shared_ptr<AudioPlayerNode>& node,
                          const std::shared_ptr<AudioMixerNode>& mixer, const AudioFormat& format)
{
    if (!node || mixer != m_mainMixer) {
        return false;
    }
    if (std::find(m_nodes.begin(), m_nodes.end(), node) == m_nodes.end()) {
        return false;
    }
    // Rejects, for example, a rate of 0 or 9 channels before the node or mixer changes.
    if (!AudioFormat::standard(format.sampleRate, format.channelCount)) {
        return false;
    }
    node->setConnectionFormat(format);
    m_mainMixer->connectInput(node);
    return true;
}

const std::shared_ptr<AudioInputNode>& AudioEngine::inputNode()
{
    if (!m_inputNode) {
        // Mono at the mix rate, matching the one-channel capture device opened below.
        m_inputNode.reset(new AudioInputNode(AudioFormat{mixSampleRate, 1}));
        // An engine already playing to its device starts listening now, not at its next start.
        if (m_outputDevice) {
            openMicrophone();
        }
    }
    return m_inputNode;
}

void AudioEngine::openMicrophone()
{
    // The lambda keeps a raw pointer; this relies on the capture device being reset in stop, which
    // the destructor calls, and on m_inputNode never being replaced once made.
    m_captureDevice =
        SdlAudioDevice::openCapture(static_cast<int>(mixSampleRate), 1, captureBufferFrames,
                                    [input = m_inputNode.get()](std::span<const float> samples) {
                                        input->deliverCaptured(samples);
                                    });
}

bool AudioEngine::start()
{
    // A second start opens nothing and still reports true.
    if (isRunning()) {
        return true;
    }
    if (!isInManualRenderingMode()) {
        m_outputDevice = SdlAudioDevice::openOutput(
            static_cast<int>(mixSampleRate), static_cast<int>(mixChannelCount), deviceBufferFrames,
            [this](std::span<float> interleaved) { renderToDevice(interleaved); });
        if (m_inputNode) {
            openMicrophone();
        }
    }
    m_running->store(true);
    return true;
}

void AudioEngine::stop()
{
    // After these steps every node is stopped with an empty queue, so after a restart nodes stay
    // silent until played again.
    m_captureDevice.reset();
    m_outputDevice.reset();
    m_running->store(false);
    for (const auto& node : m_nodes) {
        node->stop();
    }
}

bool AudioEngine::enableManualRenderingMode(std::uint32_t maximumFrameCount)
{
    // Zero is refused because zero in m_manualRenderingMaximumFrameCount means the mode is off.
    if (isRunning() || maximumFrameCount == 0 ||
        maximumFrameCount > AudioPCMBuffer::maximumFrameCapacity) {
        return false;
    }
    m_manualRenderingMaximumFrameCount = maximumFrameCount;
    return true;
}

void AudioEngine::disableManualRenderingMode()
{
    // Ignored while running, so the render path never changes mid-run.
    if (!isRunning()) {
        m_manualRenderingMaximumFrameCount = 0;
    }
}

bool AudioEngine::renderOffline(std::uint32_t numberOfFrames, AudioPCMBuffer& buffer)
{
    if (!isRunning() || !isInManualRenderingMode()) {
        return false;
    }
    // With a maximum of 4096, a request for 5000 fails; only channels 0 and 1 are passed on, hence
    // the stereo mix format check.
    if (numberOfFrames > m_manualRenderingMaximumFrameCount ||
        numberOfFrames > buffer.frameCapacity() || buffer.format() != mixFormat()) {
        return false;
    }
    m_mainMixer->render(numberOfFrames, buffer.floatChannelData(0), buffer.floatChannelData(1));
    // Cannot fail here, since numberOfFrames was checked against the capacity above.
    buffer.setFrameLength(numberOfFrames);
    return true;
}

void AudioEngine::renderToDevice(std::span<float> interleaved)
{
    // Device buffers larger than the 512-frame scratch go in chunks: 1200 frames render as 512,
    // 512 and 176, each interleaved left, right into place.
    const std::size_t totalFrames = interleaved.size() / mixChannelCount;
    std::size_t done = 0;
    while (done < totalFrames) {
        const auto count =
            static_cast<std::uint32_t>(std::min(totalFrames - done, m_deviceLeft.size()));
        m_mainMixer->render(count, m_deviceLeft, m_deviceRight);
        for (std::uint32_t frame = 0; frame < count; ++frame) {
            interleaved[(done + frame) * 2] = m_deviceLeft[frame];
            interleaved[(done + frame) * 2 + 1] = m_deviceRight[frame];
        }
        done += count;
    }
}

} // namespace platform::audio
