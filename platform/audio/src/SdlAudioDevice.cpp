#include "SdlAudioDevice.h"

#include <SDL.h>

#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace platform::audio {

namespace {

// ALSA's error handler: file, line, function, error number, then a printf format.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every failed open of a card to standard error ("ALSA lib pcm.c: ..."), through a
// handler of the library's own. SDL loads the library by its name, which gives the same copy
// as this, so the quiet handler is in place before SDL asks for a device. Without the library
// there is nothing to quiet.
void quietAlsa()
{
    static std::once_flag quieted;
    std::call_once(quieted, [] {
        void* const library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        using SetHandler = int (*)(AlsaErrorHandler);
        if (const auto setHandler =
                reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler"))) {
            setHandler(&ignoreAlsaError);
        }
        // Kept loaded: the handler lives in it.
    });
}

} // namespace

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::openOutput(int sampleRate, int channels,
                                                           std::uint16_t bufferFrames,
                                                           OutputCallback callback)
{
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice);
    device->m_output = std::move(callback);
    if (!device->openDevice(Direction::output, sampleRate, channels, bufferFrames)) {
        device->pullAtThePaceOf(sampleRate, channels, bufferFrames);
    }
    return device;
}

void SdlAudioDevice::pullAtThePaceOf(int sampleRate, int channels, std::uint16_t bufferFrames)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(bufferFrames) / double(sampleRate)));
    m_pacedOutput = std::jthread(
        [this, period, samples = std::size_t{bufferFrames} * static_cast<std::size_t>(channels)](
            const std::stop_token& stop) {
            std::vector<float> block(samples);
            auto due = Clock::now();
            while (!stop.stop_requested()) {
                m_output(block);
                due += period;
                // After a stall (a suspended machine) the clock starts afresh rather than making up
                // the lost blocks in a burst.
                const auto now = Clock::now();
                if (now - due > 8 * period) {
                    due = now;
                }
                std::this_thread::sleep_until(due);
            }
        });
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
    quietAlsa();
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
