#pragma once

// The result of the voice loopback audit: the test voice through the ADPCM codec, the live
// engine's spatial arithmetic and the state packet's writer and reader, with a verdict.

#include "platform/json/JsonValue.h"

#include <cstdint>

struct TeskLiveVoiceLoopbackAuditV1170 {
    std::int64_t rawPCMBytes = 0;
    std::int64_t adpcmPacketBytes = 0;
    double compressionRatio = 0.0;
    double decodedSNRDB = 0.0;
    float spatialLeftRMS = 0.0f;
    float spatialRightRMS = 0.0f;
    float wallOccludedCutoffHz = 0.0f;
    bool packetRoundTripOK = false;
    bool passed = false;

    // Thresholds on the unrounded figures: the right channel louder than twice the left, at
    // least 18 dB through the codec, at least 3.4 to 1 and a sound state packet.
    static bool verdict(float leftRMS, float rightRMS, double snrDB, double ratio,
                        bool packetRoundTripOK);

    // The field names as keys; every figure is finite, so the record always encodes.
    platform::json::Value toJson() const;

    bool operator==(const TeskLiveVoiceLoopbackAuditV1170&) const = default;
};
