/*
 * Checks the voice path without a network: a generated test voice is ADPCM-encoded, decoded and
 * scored by SNR, the decoded samples are spatialised for a speaker on the listener's right, and
 * one state packet is encoded and decoded. The results fill a TeskLiveVoiceLoopbackAuditV1170
 * whose passed flag comes from verdict, and toJson reports each field.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskLiveVoiceLoopbackAuditV1170.h"
#include "platform/json/Json.h"

#include "TallowickCreatorStudio/CoopVoice/TeskCoopPlayerStatePacketV1170.h"
#include "TallowickCreatorStudio/CoopVoice/TeskIMAADPCMVoiceCodecV1170.h"
#include "TallowickCreatorStudio/CoopVoice/TeskLive3DProximityVoiceEngineV1170.h"
#include "TallowickCreatorStudio/VoiceMixing/TeskSpatialProximityVoiceDSPV1020.h"

#include <cmath>

namespace {

// Rounds half away from zero at the given decimal place: 3.90244 to 2 places gives 3.9.
double roundedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Squares every sample in the vector but divides by count, the decoded length; a count of 0 gives
// 0.
float rootMeanSquare(const std::vector<float>& samples, std::size_t count)
{
    if (count == 0) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (const float sample : samples) {
        sum += sample * sample;
    }
    return std::sqrt(sum / static_cast<float>(count));
}

// A silent original has no signal to measure against: its ratio is the codec's floor of 0
// rather than minus infinity, which no report could carry.
double finiteSNR(double snr)
{
    return std::isfinite(snr) ? snr : 0.0;
}

} // namespace

// Passes only when the right channel's RMS exceeds twice the left's, as a speaker on the
// listener's right should give, the SNR is at least 18 dB, compression at least 3.4 and the state
// packet survived its round trip. The codec test's figures, 1920 / 492 ≈ 3.9 and about 19.3 dB,
// clear both thresholds.
bool TeskLiveVoiceLoopbackAuditV1170::verdict(float leftRMS, float rightRMS, double snrDB,
                                              double ratio, bool packetRoundTripOK)
{
    return 2.0f * leftRMS < rightRMS && snrDB >= 18.0 && ratio >= 3.4 && packetRoundTripOK;
}

platform::json::Value TeskLiveVoiceLoopbackAuditV1170::toJson() const
{
    platform::json::Value value = platform::json::Value::object();
    value["rawPCMBytes"] = rawPCMBytes;
    value["adpcmPacketBytes"] = adpcmPacketBytes;
    value["compressionRatio"] = compressionRatio;
    value["decodedSNRDB"] = decodedSNRDB;
    value["spatialLeftRMS"] = platform::json::number(spatialLeftRMS);
    value["spatialRightRMS"] = platform::json::number(spatialRightRMS);
    value["wallOccludedCutoffHz"] = platform::json::number(wallOccludedCutoffHz);
    value["packetRoundTripOK"] = packetRoundTripOK;
    value["passed"] = passed;
    return value;
}

TeskLiveVoiceLoopbackAuditV1170
TeskLive3DProximityVoiceEngineV1170::runSelfTestLoopbackVerification()
{
    using Codec = TeskIMAADPCMVoiceCodecV1170;
    const std::vector<float> testVoice =
        TeskSpatialProximityVoiceDSPV1020::generateTestVoiceWave(420.0f, 0.06f, 16000.0f);
    const std::vector<std::uint8_t> packet = Codec::encodeFloat32Packet(testVoice, 16000);
    const std::optional<Codec::DecodedVoice> decodedVoice = Codec::decodeToFloat32(packet);
    const std::vector<float> decoded = decodedVoice ? decodedVoice->samples : std::vector<float>{};
    const double snr = finiteSNR(Codec::measureSNRDB(testVoice, decoded));

    // Listener at the origin with its right along +x, speaker at (5.2, 0, -1), no walls.
    const std::optional<StereoVoice> spatial = spatializeVoice(
        decoded, 16000.0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {5.2f, 0.0f, -1.0f}, 0);
    const float leftRMS = spatial ? rootMeanSquare(spatial->left, decoded.size()) : 0.0f;
    const float rightRMS = spatial ? rootMeanSquare(spatial->right, decoded.size()) : 0.0f;

    const TeskCoopPlayerStatePacketV1170 state(42, {-17.5f, 5.5f, -71.2f}, 1.42f, 0.64f, true, true,
                                               1, "VAREK-M6");
    const std::vector<std::uint8_t> stateBytes = state.encodeBinary();
    const bool roundTrip = stateBytes.size() == 48 &&
                           TeskCoopPlayerStatePacketV1170::decodeBinary(stateBytes) == state;

    TeskLiveVoiceLoopbackAuditV1170 audit;
    // Two bytes per raw PCM sample, 1920 for 960 samples; the divisor is at least 1 so an empty
    // packet cannot divide by zero.
    audit.rawPCMBytes = static_cast<std::int64_t>(2 * testVoice.size());
    audit.adpcmPacketBytes = static_cast<std::int64_t>(packet.size());
    const double ratio = static_cast<double>(audit.rawPCMBytes) /
                         static_cast<double>(std::max<std::size_t>(packet.size(), 1));
    audit.compressionRatio = roundedTo(ratio, 2);
    audit.decodedSNRDB = roundedTo(snr, 1);
    audit.spatialLeftRMS = leftRMS;
    audit.spatialRightRMS = rightRMS;
    // Reported for two walls, the count dataReceived uses when speaker and listener differ in
    // indoor state.
    audit.wallOccludedCutoffHz = occludedCutoffHz(2);
    audit.packetRoundTripOK = roundTrip;
    // verdict gets the unrounded ratio and SNR; only the report is rounded.
    audit.passed =
        TeskLiveVoiceLoopbackAuditV1170::verdict(leftRMS, rightRMS, snr, ratio, roundTrip);
    return audit;
}
