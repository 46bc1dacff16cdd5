#include "SdlAudioDevice.h"

#include <SDL.h>

namespace platform::audio {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::openOutput(int sampleRate, int channels,
                                                           std::uint16_t bufferFrames,
                                                           OutputCallback callback)
{
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice);
    device->m_output = std::move(callback);
    if (!device->openDevice(Direction::output, sampleRate, channels, bufferFrames)) {
        return nullptr;
    }
    return device;
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::openCapture(int sampleRate, int channels,
                                                            std::uint16_t bufferFrames,
                                                            CaptureCallback callback)
{
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice);
    device->m_capture = std::move(callback);
    if (!device->openDevice(Direction::capture, sampleRate, channels, bufferFrames)) {
        return nullptr;
    }
    return device;
}

bool SdlAudioDevice::openDevice(Direction direction, int sampleRate, int channels,
                                std::uint16_t bufferFrames)
{
    const bool isCapture = direction == Direction::capture;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    m_holdsSubsystem = true;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = bufferFrames;
    wanted.callback =
        isCapture ? &SdlAudioDevice::captureTrampoline : &SdlAudioDevice::outputTrampoline;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts, so the callbacks always see the format asked for.
    m_deviceID = SDL_OpenAudioDevice(nullptr, isCapture ? 1 : 0, &wanted, &obtained, 0);
    if (m_deviceID == 0) {
        return false;
    }
    SDL_PauseAudioDevice(m_deviceID, 0);
    return true;
}

SdlAudioDevice::~SdlAudioDevice()
{
    // After SDL_Quit (an engine that lives until the process ends) SDL has closed the device
    // and dropped every subsystem reference itself.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        return;
    }
    if (m_deviceID != 0) {
        SDL_CloseAudioDevice(m_deviceID);
    }
    if (m_holdsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioDevice::outputTrampoline(void* userdata, std::uint8_t* stream, int length)
{
    auto* device = static_cast<SdlAudioDevice*>(userdata);
    const std::span<float> samples(reinterpret_cast<float*>(stream),
                                   static_cast<std::size_t>(length) / sizeof(float));
    device->m_output(samples);
}

void SdlAudioDevice::captureTrampoline(void* userdata, std::uint8_t* stream, int length)
{
    auto* device = static_cast<SdlAudioDevice*>(userdata);
    const std::span<const float> samples(reinterpret_cast<const float*>(stream),
                                         static_cast<std::size_t>(length) / sizeof(float));
    device->m_capture(samples);
}

} // namespace platform::audio
