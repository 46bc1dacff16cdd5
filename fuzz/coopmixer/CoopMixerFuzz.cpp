// Remote voice from the co-op session through to what the listener hears: voice packets of any
// rate from 0 to 65,535 Hz and any length, placed at positions from the partner's state packets
// (NaN, infinite and extreme ones among them) or anywhere else, behind any number of walls, for
// up to twelve speakers, mixed by the audio engine rendering offline while the clock moves on
// and speakers go. Every sample mixed must be a finite number within -1...1, and so must every
// sample the spatializer makes on its own, whatever the rate.
//
// The input is a sequence of steps: a byte naming the step, then its arguments.

#include "FuzzInput.h"
#include "SmallQuarantine.h"

#include "TallowickCreatorStudio/CoopVoice/TeskCoopPlayerStatePacketV1170.h"
#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"
#include "TallowickCreatorStudio/CoopVoice/TeskLive3DProximityVoiceEngineV1170.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Engine = TeskLive3DProximityVoiceEngineV1170;
using Codec = TeskIMAADPCMVoiceCodecV1170;
using platform::audio::AudioEngine;
using platform::audio::AudioPCMBuffer;

constexpr std::uint32_t largestRender = 4096;
constexpr std::size_t maximumSteps = 48;
constexpr std::size_t speakerNames = 12;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "coopmixer: %s\n", what);
        std::abort();
    }
}

bool isAudible(float sample)
{
    return std::isfinite(sample) && sample >= -1.0f && sample <= 1.0f;
}

// A rate a capture makes more often than by chance, else any.
std::uint16_t rateFrom(FuzzInput& input)
{
    const std::uint8_t choice = input.byte();
    if (choice < Engine::acceptedSampleRates.size() * 16) {
        return Engine::acceptedSampleRates[choice % Engine::acceptedSampleRates.size()];
    }
    return input.integerFavouringEdges<std::uint16_t>();
}

float coordinateFrom(FuzzInput& input)
{
    const std::uint8_t choice = input.byte();
    if (choice < 160) {
        // Within the 32 m the voice carries.
        return static_cast<float>(static_cast<int>(choice) - 80) / 2.5f;
    }
    return input.anyFloat();
}

glm::vec3 positionFrom(FuzzInput& input)
{
    const float x = coordinateFrom(input);
    const float y = coordinateFrom(input);
    const float z = coordinateFrom(input);
    return {x, y, z};
}

// Where the manager places a speaker: from a state packet it sent, or anywhere.
glm::vec3 speakerPositionFrom(FuzzInput& input)
{
    if (input.byte() % 2 == 0) {
        return positionFrom(input);
    }
    const std::string_view bytes = input.text(64);
    const std::optional<TeskCoopPlayerStatePacketV1170> state =
        TeskCoopPlayerStatePacketV1170::decodeBinary(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return state ? state->worldPos() : glm::vec3(2.5f, 1.7f, -16.5f);
}

// A packet as a capture codes it, or one written by hand with any header and codes.
std::vector<std::uint8_t> packetFrom(FuzzInput& input)
{
    const std::uint16_t rate = rateFrom(input);
    const std::size_t count = input.integer<std::uint16_t>() % 4800;
    if (input.byte() % 2 == 0) {
        std::vector<float> samples(count);
        for (float& sample : samples) {
            sample = std::sin(static_cast<float>(input.byte()) / 8.0f);
        }
        return Codec::encodeFloat32Packet(samples, rate);
    }
    std::vector<std::uint8_t> packet;
    const auto append16 = [&](std::uint16_t value) {
        packet.push_back(static_cast<std::uint8_t>(value));
        packet.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    append16(Codec::packetMagic & 0xFFFF);
    append16(Codec::packetMagic >> 16);
    append16(static_cast<std::uint16_t>(count));
    append16(rate);
    append16(input.integer<std::uint16_t>());
    packet.push_back(input.byte());
    packet.push_back(0);
    const std::string_view codes = input.text(count / 2 + 8);
    packet.insert(packet.end(), codes.begin(), codes.end());
    return packet;
}

void spatializeAlone(FuzzInput& input)
{
    const std::vector<std::uint8_t> packet = packetFrom(input);
    const std::optional<Codec::DecodedVoice> decoded = Codec::decodeToFloat32(packet);
    if (!decoded) {
        return;
    }
    const glm::vec3 listener = positionFrom(input);
    const glm::vec3 right = positionFrom(input);
    const glm::vec3 speaker = speakerPositionFrom(input);
    const std::int64_t walls = input.integerFavouringEdges<std::int64_t>();
    const double rate = static_cast<double>(input.integer<std::uint16_t>());
    const std::optional<Engine::StereoVoice> voice =
        Engine::spatializeVoice(decoded->samples, rate, listener, right, speaker, walls);
    if (!voice) {
        return;
    }
    check(voice->left.size() == decoded->samples.size() &&
              voice->right.size() == decoded->samples.size(),
          "the spatializer lost samples");
    for (std::size_t index = 0; index < voice->left.size(); ++index) {
        check(isAudible(voice->left[index]) && isAudible(voice->right[index]),
              "the spatializer made a sample beyond -1...1 or not a number");
    }
}

void render(AudioEngine& audio, AudioPCMBuffer& mix, FuzzInput& input)
{
    const std::uint32_t frames = 1 + input.integer<std::uint16_t>() % largestRender;
    check(audio.renderOffline(frames, mix), "the offline mix would not render");
    for (std::uint32_t channel = 0; channel < AudioEngine::mixChannelCount; ++channel) {
        for (const float sample : std::as_const(mix).floatChannelData(channel).first(frames)) {
            check(isAudible(sample), "the mix holds a sample beyond -1...1 or not a number");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    platform::ManualClock clock;
    Engine engine(clock);
    AudioEngine& audio = engine.audioEngine();
    check(audio.enableManualRenderingMode(largestRender), "no offline rendering");
    engine.startLiveCaptureAndPlayback();
    check(engine.isRunning(), "the voice engine would not start offline");
    const std::shared_ptr<AudioPCMBuffer> mix =
        AudioPCMBuffer::make(audio.manualRenderingFormat(), largestRender);
    check(mix != nullptr, "no buffer for the mix");

    for (std::size_t step = 0; step < maximumSteps && !input.isEmpty(); ++step) {
        switch (input.byte() % 5) {
        case 0: {
            const std::vector<std::uint8_t> packet = packetFrom(input);
            const std::string speaker = "peer-" + std::to_string(input.byte() % speakerNames);
            const glm::vec3 listener = positionFrom(input);
            const glm::vec3 right =
                input.byte() % 4 == 0 ? positionFrom(input) : glm::vec3(1.0f, 0.0f, 0.0f);
            const glm::vec3 speakerPosition = speakerPositionFrom(input);
            const std::int64_t walls = input.byte() % 2 == 0 ? 0 : 2;
            engine.ingestRemoteVoicePacket(packet, speaker, listener, right, speakerPosition,
                                           walls);
            check(engine.speakerCount() <= Engine::maximumSpeakers, "more speakers than allowed");
            break;
        }
        case 1:
            render(audio, *mix, input);
            break;
        case 2: {
            std::vector<std::string> kept;
            const std::uint16_t mask = input.integer<std::uint16_t>();
            for (std::size_t name = 0; name < speakerNames; ++name) {
                if ((mask & (1u << name)) != 0) {
                    kept.push_back("peer-" + std::to_string(name));
                }
            }
            engine.releaseSpeakersOtherThan(kept);
            break;
        }
        case 3:
            clock.advance(std::chrono::milliseconds(input.byte()));
            break;
        case 4:
            spatializeAlone(input);
            break;
        default:
            break;
        }
    }
    render(audio, *mix, input);
    return 0;
}
