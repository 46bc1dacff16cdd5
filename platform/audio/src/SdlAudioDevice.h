#pragma once

// One open SDL audio device, output or capture, in 32-bit float at a fixed rate and channel
// count (SDL converts to and from whatever the hardware does). Holds its own reference on
// SDL's audio subsystem, so a device can be opened whatever else has initialised SDL.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform::audio {

class SdlAudioDevice {
public:
    // Output: fills interleaved frames. Capture: receives interleaved frames.
    using OutputCallback = std::function<void(std::span<float> interleaved)>;
    using CaptureCallback = std::function<void(std::span<const float> interleaved)>;

    // nullptr when SDL's audio subsystem or the device cannot be opened.
    static std::unique_ptr<SdlAudioDevice>
    openOutput(int sampleRate, int channels, std::uint16_t bufferFrames, OutputCallback callback);
    static std::unique_ptr<SdlAudioDevice>
    openCapture(int sampleRate, int channels, std::uint16_t bufferFrames, CaptureCallback callback);

    // Closes the device, waiting for a callback in progress to return.
    ~SdlAudioDevice();
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

private:
    enum class Direction { output, capture };

    SdlAudioDevice() = default;
    bool openDevice(Direction direction, int sampleRate, int channels, std::uint16_t bufferFrames);
    static void outputTrampoline(void* userdata, std::uint8_t* stream, int length);
    static void captureTrampoline(void* userdata, std::uint8_t* stream, int length);

    bool m_holdsSubsystem = false;
    std::uint32_t m_deviceID = 0;
    OutputCallback m_output;
    CaptureCallback m_capture;
};

} // namespace platform::audio
