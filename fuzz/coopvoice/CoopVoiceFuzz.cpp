// Feeds arbitrary datagrams to the co-op voice decoder. It must refuse exactly the datagrams
// that are short, carry another magic or count no samples, and otherwise give the first sample
// from the header, then one sample a code nibble, up to the count, every one within the 16-bit
// PCM range. Coding what it gave again must keep the rate and the number of samples, and once
// coded by our encoder a voice must be a fixed point: decoding and coding it once more gives
// the same bytes. The same bytes, read as float samples, go through the encoder as well, where
// NaNs, infinities and values beyond -1...1 must be coded like any other.

#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

using Codec = TeskIMAADPCMVoiceCodecV1170;

constexpr std::size_t headerBytes = 12;
constexpr std::size_t maximumCount = 65535;
constexpr float pcmScale = 32767.0f;
constexpr float lowestSample = -32768.0f / pcmScale;

std::uint16_t readUInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return readUInt16(bytes, offset) | (std::uint32_t{readUInt16(bytes, offset + 2)} << 16);
}

void checkHeader(std::span<const std::uint8_t> packet, std::size_t sampleCount,
                 std::uint16_t sampleRate, float firstSample)
{
    const auto firstPCM = static_cast<std::int16_t>(readUInt16(packet, 8));
    if (packet.size() != headerBytes + sampleCount / 2 ||
        readUInt32(packet, 0) != Codec::packetMagic || readUInt16(packet, 4) != sampleCount ||
        readUInt16(packet, 6) != sampleRate ||
        static_cast<float>(firstPCM) / pcmScale != firstSample || packet[10] != 0) {
        std::abort();
    }
}

// Our encoder's packets start from step index 0, and the encoder picks again the code of each
// sample the decoder reconstructs (a clamped one lies between the coded sample and the
// reconstruction), so its packets survive any number of passes unchanged.
void checkFixedPoint(const std::vector<std::uint8_t>& packet, std::size_t sampleCount,
                     std::uint16_t sampleRate)
{
    const std::optional<Codec::DecodedVoice> voice = Codec::decodeToFloat32(packet);
    if (!voice || voice->samples.size() != sampleCount || voice->sampleRate != sampleRate) {
        std::abort();
    }
    if (Codec::encodeFloat32Packet(voice->samples, sampleRate) != packet) {
        std::abort();
    }
}

void decodeArbitraryDatagram(std::span<const std::uint8_t> datagram)
{
    const std::optional<Codec::DecodedVoice> voice = Codec::decodeToFloat32(datagram);
    const bool wellFramed = datagram.size() >= headerBytes &&
                            readUInt32(datagram, 0) == Codec::packetMagic &&
                            readUInt16(datagram, 4) != 0;
    if (voice.has_value() != wellFramed) {
        std::abort();
    }
    if (!voice) {
        return;
    }
    const std::size_t count = readUInt16(datagram, 4);
    const std::size_t coded = 1 + (datagram.size() - headerBytes) * 2;
    const std::uint16_t sampleRate = readUInt16(datagram, 6);
    const std::vector<float>& samples = voice->samples;
    if (samples.size() != std::min(count, coded) || voice->sampleRate != sampleRate ||
        samples.front() != static_cast<std::int16_t>(readUInt16(datagram, 8)) / pcmScale) {
        std::abort();
    }
    for (const float sample : samples) {
        if (!(sample >= lowestSample && sample <= 1.0f)) {
            std::abort();
        }
    }

    const std::vector<std::uint8_t> recoded = Codec::encodeFloat32Packet(samples, sampleRate);
    checkHeader(recoded, samples.size(), sampleRate, samples.front());
    checkFixedPoint(recoded, samples.size(), sampleRate);
    if (std::isnan(Codec::measureSNRDB(samples, Codec::decodeToFloat32(recoded)->samples))) {
        std::abort();
    }
}

void encodeArbitrarySamples(std::span<const std::uint8_t> bytes)
{
    std::vector<float> samples(std::min(bytes.size() / sizeof(float), maximumCount));
    if (samples.empty()) {
        return;
    }
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const auto sampleRate = static_cast<std::uint16_t>(bytes.size() * 1000);
    const std::vector<std::uint8_t> packet = Codec::encodeFloat32Packet(samples, sampleRate);
    // The first sample as PCM: NaN as the top, the rest clamped and truncated toward zero.
    const float first = samples.front();
    const float firstPCM = std::isnan(first)
                               ? pcmScale
                               : std::trunc(std::clamp(first * pcmScale, -32768.0f, pcmScale));
    checkHeader(packet, samples.size(), sampleRate, firstPCM / pcmScale);
    checkFixedPoint(packet, samples.size(), sampleRate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    decodeArbitraryDatagram(bytes);
    encodeArbitrarySamples(bytes);
    return 0;
}
