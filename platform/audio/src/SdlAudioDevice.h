#pragma once

// One open SDL audio device, output or capture, in 32-bit float at a fixed rate and channel
// count (SDL converts to and from whatever the hardware does). Holds its own reference on
// SDL's audio subsystem, so a device can be opened whatever else has initialised SDL.
//
// Where SDL opens no output (a machine without a sound card or sound server), the output is a
// clock of its own that pulls the callback at the device's pace and plays what it gets to
// nowhere, as SDL's dummy driver does: the mix is made all the same, for whoever listens to it
// besides the speakers (a screen recording's tap). The sound libraries' complaints about the
// missing device are kept off standard error.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

namespace platform::audio {

class SdlAudioDevice {
public:
    // Output: fills interleaved frames. Capture: receives interleaved frames.
    using OutputCallback = std::function<void(std::span<float> interleaved)>;
    using CaptureCallback = std::function<void(std::span<const float> interleaved)>;

    // Never nullptr: without a device, the paced output described above.
    static std::unique_ptr<SdlAudioDevice>
    openOutput(int sampleRate, int channels, std::uint16_t bufferFrames, OutputCallback callback);
    // nullptr when SDL's audio subsystem or the device cannot be opened.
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
    void pullAtThePaceOf(int sampleRate, int channels, std::uint16_t bufferFrames);
    static void outputTrampoline(void* userdata, std::uint8_t* stream, int length);
    static void captureTrampoline(void* userdata, std::uint8_t* stream, int length);

    bool m_holdsSubsystem = false;
    std::uint32_t m_deviceID = 0;
    OutputCallback m_output;
    CaptureCallback m_capture;
    // Declared last, so that it stops before the callback it calls goes.
    std::jthread m_pacedOutput;
};

} // namespace platform::audio
