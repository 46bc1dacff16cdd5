#pragma once

// What one synthesis of the adaptive score was made of, and how loud it came out.

#include "TallowickCreatorStudio/Music/TeskMusicIntensityStateV950.h"

struct TeskAdaptiveMusicMixSnapshotV950 {
    TeskMusicIntensityStateV950 state = TeskMusicIntensityStateV950::ambientExploration;
    double bpm = 0.0;
    float padGain = 0.0f;
    float pulseBassGain = 0.0f;
    float percussionGain = 0.0f;
    float leadBrassGain = 0.0f;
    double sampleRateHz = 0.0;
    // The root mean square of the whole mix, both channels.
    float synthesizedPeakRMS = 0.0f;
};
