/*
 * Compresses mono float voice to 4-bit ADPCM, expands it back, and measures how much the round
 * trip changed it. A packet is a 12-byte header followed by one 4-bit code for each later sample,
 * two codes to a byte. The header holds the magic, the sample count, the sample rate, the first
 * sample as raw 16-bit PCM, the starting step index and a reserved byte. AdpcmState holds the
 * predictor and step index, and both encoder and decoder move it through the same advance step, so
 * the decoder rebuilds exactly the predictor values the encoder tracked.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"

#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr std::size_t headerBytes = 12;
constexpr std::size_t maximumCount = std::numeric_limits<std::uint16_t>::max();
constexpr float pcmScale = 32767.0f;

constexpr auto stepTable = std::to_array<std::int32_t>({
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
});
static_assert(stepTable.size() == 89);
constexpr std::int32_t maximumStepIndex = 88;

// Code magnitudes 0 to 3 shrink the step index by one, and 4 to 7 grow it by 2, 4, 6 or 8. The
// sign bit (8) has no effect here, which is why the two halves of the table repeat.
constexpr auto indexTable =
    std::to_array<std::int32_t>({-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8});

std::int16_t pcmFromSample(float sample)
{
    if (std::isnan(sample)) {
        return std::numeric_limits<std::int16_t>::max();
    }
    const float scaled = std::clamp(sample * pcmScale, -32768.0f, 32767.0f);
    // Scaling by 32767 and truncating maps 0.5 to 16383 and -1.0 to -32767; values beyond plus or
    // minus one are clamped first.
    return static_cast<std::int16_t>(scaled); // Truncates toward zero.
}

float sampleFromPCM(std::int32_t pcm)
{
    return static_cast<float>(pcm) / pcmScale;
}

// The predictor and step index that encoder and decoder keep in step: the encoder moves them
// with the code it has just chosen, exactly as the decoder will when it reads that code.
class AdpcmState {
public:
    AdpcmState(std::int32_t predictor, std::int32_t stepIndex)
        : m_predictor(predictor)
        , m_stepIndex(stepIndex)
    {
    }

    std::int32_t predictor() const { return m_predictor; }

    // From predictor 0 and step index 0 (step 7), sample 10 gives difference 10. That sets bit 4
    // (leaving 3) and bit 2 (3 >= 3) but not bit 1 (0 < 1), so the code is 6. advance then
    // rebuilds 0 + 7 + 3 = 10 and moves the step index to 6.
    std::uint8_t encode(std::int32_t sample)
    {
        const std::int32_t step = stepTable[static_cast<std::size_t>(m_stepIndex)];
        std::int32_t difference = sample - m_predictor;
        std::uint8_t code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        if (difference >= step) {
            code |= 4;
            difference -= step;
        }
        if (difference >= (step >> 1)) {
            code |= 2;
            difference -= step >> 1;
        }
        if (difference >= (step >> 2)) {
            code |= 1;
        }
        advance(code);
        return code;
    }

    std::int32_t decode(std::uint8_t code)
    {
        advance(code);
        return m_predictor;
    }

private:
    void advance(std::uint8_t code)
    {
        const std::int32_t step = stepTable[static_cast<std::size_t>(m_stepIndex)];
        // Starting from step/8 places the rebuilt difference in the middle of the quantization
        // interval the code picked, not at its lower edge.
        std::int32_t reconstructed = step >> 3;
        if (code & 4) {
            reconstructed += step;
        }
        if (code & 2) {
            reconstructed += step >> 1;
        }
        if (code & 1) {
            reconstructed += step >> 2;
        }
        if (code & 8) {
            reconstructed = -reconstructed;
        }
        // The clamps keep the predictor in 16-bit range and the step index in 0 to 88 for any
        // code, so stepTable is never indexed out of range.
        m_predictor = std::clamp(m_predictor + reconstructed, -32768, 32767);
        m_stepIndex = std::clamp(m_stepIndex + indexTable[code & 0xF], 0, maximumStepIndex);
    }

    std::int32_t m_predictor;
    std::int32_t m_stepIndex;
};

} // namespace

std::vector<std::uint8_t>
TeskIMAADPCMVoiceCodecV1170::encodeFloat32Packet(std::span<const float> samples,
                                                 std::uint16_t sampleRate)
{
    std::vector<std::uint8_t> bytes;
    if (samples.empty()) {
        return bytes;
    }
    bytes.reserve(headerBytes + (samples.size() + 1) / 2);

    const std::int16_t first = pcmFromSample(samples.front());
    platform::littleEndian::appendUInt32(bytes, packetMagic);
    platform::littleEndian::appendUInt16(
        bytes, static_cast<std::uint16_t>(std::min(samples.size(), maximumCount)));
    platform::littleEndian::appendUInt16(bytes, sampleRate);
    platform::littleEndian::appendUInt16(bytes, static_cast<std::uint16_t>(first));
    bytes.push_back(0); // The initial step index.
    bytes.push_back(0); // Reserved.

    AdpcmState state(first, 0);
    for (std::size_t index = 1; index < samples.size(); ++index) {
        const std::uint8_t code = state.encode(pcmFromSample(samples[index]));
        // Odd indices start a new byte in its low nibble and even indices fill that byte's high
        // nibble, so samples 1 and 2 share the first code byte. With an even sample count, the
        // last high nibble stays zero.
        if (index % 2 == 1) {
            bytes.push_back(code);
        } else {
            bytes.back() |= static_cast<std::uint8_t>(code << 4);
        }
    }
    return bytes;
}

std::optional<TeskIMAADPCMVoiceCodecV1170::DecodedVoice>
TeskIMAADPCMVoiceCodecV1170::decodeToFloat32(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < headerBytes || platform::littleEndian::readUInt32(bytes, 0) != packetMagic) {
        return std::nullopt;
    }
    const std::size_t count = platform::littleEndian::readUInt16(bytes, 4);
    // A zero count is refused even with a well-formed header, so a decoded voice always has at
    // least the first sample.
    if (count == 0) {
        return std::nullopt;
    }
    const std::uint16_t sampleRate = platform::littleEndian::readUInt16(bytes, 6);
    const auto first = static_cast<std::int16_t>(platform::littleEndian::readUInt16(bytes, 8));
    // A step index above 88 is clamped rather than refused; the encoder itself always writes 0.
    const std::int32_t stepIndex = std::min<std::int32_t>(bytes[10], maximumStepIndex);

    // Two samples a code byte after the first, never more than the count says.
    const std::span<const std::uint8_t> codes = bytes.subspan(headerBytes);
    const std::size_t available = 1 + std::min(codes.size(), maximumCount) * 2;
    DecodedVoice voice;
    voice.sampleRate = sampleRate;
    voice.samples.reserve(std::min(count, available));
    voice.samples.push_back(sampleFromPCM(first));

    AdpcmState state(first, stepIndex);
    for (const std::uint8_t byte : codes) {
        for (const std::uint8_t code : {std::uint8_t(byte & 0xF), std::uint8_t(byte >> 4)}) {
            // The count wins over the bytes present: a padding nibble is never decoded, and a
            // truncated packet yields fewer samples than the count instead of failing.
            if (voice.samples.size() >= count) {
                return voice;
            }
            voice.samples.push_back(sampleFromPCM(state.decode(code)));
        }
    }
    return voice;
}

double TeskIMAADPCMVoiceCodecV1170::measureSNRDB(std::span<const float> original,
                                                 std::span<const float> decoded)
{
    const std::size_t common = std::min(original.size(), decoded.size());
    if (common == 0) {
        return 0.0;
    }
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t index = 0; index < common; ++index) {
        const double value = original[index];
        const double difference = original[index] - decoded[index];
        signal += value * value;
        noise += difference * difference;
    }
    // Total signal energy over total error energy, in decibels. An error with a hundredth of the
    // signal's energy gives 20 dB, and an error-free decode reports 99 instead of infinity.
    if (noise > 1e-12) {
        return 10.0 * std::log10(signal / noise);
    }
    return 99.0;
}
