#pragma once

// An audio engine: player nodes attached to it and connected to its main mixer, whose mix
// (44.1 kHz stereo float) goes to the default output device through SDL while the engine runs.
// In manual rendering mode the engine runs without a device and the caller pulls the mix into
// memory with renderOffline, sample for sample what the speakers would have played.
//
// The engine's own operations belong to one thread (the main thread); rendering happens on
// SDL's audio thread, or in renderOffline, and may overlap scheduling and playing on nodes.

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioInputNode.h"
#include "platform/audio/AudioMixerNode.h"
#include "platform/audio/AudioPCMBuffer.h"
#include "platform/audio/AudioPlayerNode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

class SdlAudioDevice;

class AudioEngine {
public:
    static constexpr double mixSampleRate = 44100.0;
    static constexpr std::uint32_t mixChannelCount = 2;
    // Frames per device callback, about 12 ms at the mix rate.
    static constexpr std::uint16_t deviceBufferFrames = 512;

    AudioEngine();
    // Stops the engine and lets its nodes go.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The engine keeps the node. Refuses a node already attached to an engine.
    bool attach(const std::shared_ptr<AudioPlayerNode>& node);
    // Disconnects and stops the node and lets it go.
    void detach(const std::shared_ptr<AudioPlayerNode>& node);
    // Connects an attached node to this engine's mixer in the given format (the format the
    // node is expected to be fed; other formats are still converted). A node has at most one
    // connection; a second one replaces the first.
    bool connect(const std::shared_ptr<AudioPlayerNode>& node,
                 const std::shared_ptr<AudioMixerNode>& mixer, const AudioFormat& format);
    std::vector<std::shared_ptr<AudioPlayerNode>> attachedNodes() const { return m_nodes; }

    const std::shared_ptr<AudioMixerNode>& mainMixerNode() const { return m_mainMixer; }
    // Made on first use; from then on the engine captures the microphone while it runs on a
    // device, starting at once when it runs already.
    const std::shared_ptr<AudioInputNode>& inputNode();

    // Opens the output device (and the microphone, when the input node is in use) and starts
    // pulling the mix; in manual rendering mode only marks the engine running. Without an
    // output device the mix is pulled all the same, at the device's pace, for its taps, and
    // played to nowhere. True when the engine runs afterwards; a missing microphone does not
    // fail the start.
    bool start();
    // Closes the devices and stops every attached player, dropping what they had scheduled.
    void stop();
    bool isRunning() const { return m_running->load(); }

    // Switches to offline rendering, allowed only while stopped. maximumFrameCount is the
    // largest render request, 1 to AudioPCMBuffer::maximumFrameCapacity.
    bool enableManualRenderingMode(std::uint32_t maximumFrameCount);
    // Back to the device, allowed only while stopped.
    void disableManualRenderingMode();
    bool isInManualRenderingMode() const { return m_manualRenderingMaximumFrameCount != 0; }
    std::uint32_t manualRenderingMaximumFrameCount() const
    {
        return m_manualRenderingMaximumFrameCount;
    }
    AudioFormat manualRenderingFormat() const { return mixFormat(); }
    // Renders the next numberOfFrames frames of the mix into buffer, which must be in the mix
    // format and large enough; its frame length becomes numberOfFrames. False, with the buffer
    // untouched, unless the engine runs in manual rendering mode.
    bool renderOffline(std::uint32_t numberOfFrames, AudioPCMBuffer& buffer);

    static AudioFormat mixFormat() { return AudioFormat{mixSampleRate, mixChannelCount}; }

private:
    void renderToDevice(std::span<float> interleaved);
    void openMicrophone();

    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<AudioMixerNode> m_mainMixer;
    std::shared_ptr<AudioInputNode> m_inputNode;
    std::vector<std::shared_ptr<AudioPlayerNode>> m_nodes;
    std::uint32_t m_manualRenderingMaximumFrameCount = 0;
    std::unique_ptr<SdlAudioDevice> m_outputDevice;
    std::unique_ptr<SdlAudioDevice> m_captureDevice;
    // Planar scratch for the device callback; only the audio thread touches it.
    std::vector<float> m_deviceLeft;
    std::vector<float> m_deviceRight;
};

} // namespace platform::audio
