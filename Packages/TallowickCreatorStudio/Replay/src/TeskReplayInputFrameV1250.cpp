/*
 * Builds an input frame from real-valued inputs. Movement axes are scaled by 100 into int8 and the
 * yaw change by 1000 into int16, each through one helper that rounds, maps NaN to 0 and clamps
 * before converting. The duration and action mask are stored unchanged.
 */
#include "TallowickCreatorStudio/Replay/TeskReplayInputFrameV1250.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Clamping before the conversion keeps it defined for every float.
template <class Integer> Integer quantised(float value, float scale)
{
    // std::round takes halves away from zero. A product too large for float becomes infinity and
    // is clamped like any other out-of-range value; for example 1.5 becomes 150, which clamps to
    // 127 for int8.
    const float scaled = std::round(value * scale);
    if (std::isnan(scaled)) {
        return 0;
    }
    const float clamped =
        std::clamp(scaled, static_cast<float>(std::numeric_limits<Integer>::min()),
                   static_cast<float>(std::numeric_limits<Integer>::max()));
    // The int8 and int16 limits are exactly representable in float, so the clamped value is always
    // in range for the cast.
    return static_cast<Integer>(clamped);
}

} // namespace

TeskReplayInputFrameV1250::TeskReplayInputFrameV1250(std::uint16_t dtMs, float moveForward,
                                                     float moveStrafe, float yawDeltaRad,
                                                     std::uint8_t actionMask)
    : dtMs(dtMs)
    , moveForwardQ(quantised<std::int8_t>(moveForward, 100.0f))
    , moveStrafeQ(quantised<std::int8_t>(moveStrafe, 100.0f))
    , yawDeltaQ(quantised<std::int16_t>(yawDeltaRad, 1000.0f))
    , actionMask(actionMask)
{
}
