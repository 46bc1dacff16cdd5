#pragma once

// An offline, whole-buffer spatialiser for one talker's mono voice, in single precision: fade
// and attenuation by distance, an equal-power pan against the listener's right, a Doppler
// resampling, a one-pole low-pass that darkens with every wall and a 58 ms feedback echo. Also
// a two-partial test voice to feed it. Pure functions without an audio device.

#include "TallowickCreatorStudio/VoiceMixing/TeskSpatialVoiceMixResultV1020.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

class TeskSpatialProximityVoiceDSPV1020 {
public:
    TeskSpatialProximityVoiceDSPV1020() = delete;

    // n mono samples give n stereo frames. A sample rate that is not finite and positive, and
    // a right vector of zero or non-finite length, are refused: the result then holds no
    // samples, like an empty input, but still reports gain, cutoff and pitch ratio.
    static TeskSpatialVoiceMixResultV1020
    spatializeMonoVoice(std::span<const float> monoSamples, float sampleRate, glm::vec3 listenerPos,
                        glm::vec3 listenerRight, glm::vec3 speakerPos, glm::vec3 speakerVel,
                        std::int64_t occludingWalls, float echoWetness, float maxHearingRadiusM);

    // 0.55 sin(2 pi f t) + 0.22 sin(2 pi 2.15 f t) for duration x rate samples (truncated);
    // a count that is negative or not finite gives no samples.
    static std::vector<float> generateTestVoiceWave(float frequencyHz, float durationSec,
                                                    float sampleRate);
};
