#pragma once

// The co-op voice packet: mono samples coded with 4-bit IMA ADPCM (the DVI4 coding) behind a
// 12-byte header, "CVWT", the sample count, the sample rate, the first sample as 16-bit PCM
// (the initial predictor), the initial step index and a reserved byte; then two codes a byte,
// the earlier in the low nibble. About 4 to 1 against 16-bit PCM. Integer work only, one pass
// per packet, so that it can run on the audio capture thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TeskIMAADPCMVoiceCodecV1170 {
public:
    TeskIMAADPCMVoiceCodecV1170() = delete;

    static constexpr std::uint32_t packetMagic = 0x54575643;

    struct DecodedVoice {
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    // Samples run from -1 to 1; each becomes PCM as sample x 32767 clamped to the 16-bit range
    // (NaN as 32767) and truncated toward zero. No samples give no bytes at all. Every sample is
    // coded, also beyond the 65535 that the count field can say.
    static std::vector<std::uint8_t> encodeFloat32Packet(std::span<const float> samples,
                                                         std::uint16_t sampleRate);
    // Nothing for fewer than 12 bytes, another magic or a count of 0. A packet that ends early
    // gives fewer samples than its count.
    static std::optional<DecodedVoice> decodeToFloat32(std::span<const std::uint8_t> bytes);

    // In dB over the samples both hold; 0 when they share none, 99 when the noise energy is at
    // most 1e-12.
    static double measureSNRDB(std::span<const float> original, std::span<const float> decoded);
};
