#pragma once

// Store and live-device media built from the engine's offscreen frames. The HUD compositor lays
// the same heads-up display the player sees over a bare rendered frame and returns one flat
// picture, so that frames are judged and shown as they appear on screen.

#include "engine/session/VollaryHUDViewState.h"
#include "platform/image/RGBA8Image.h"

#include <optional>

namespace VollarySubmissionMediaForge {

// The frame (straight RGBA) over an opaque dark background, stretched to its own size, with the
// inert HUD for `state` laid out at width/scale by height/scale points, rendered at `scale`
// pixels per point and stretched over the whole frame. The result has the frame's size and is
// opaque everywhere. With `opaqueRGB` every alpha byte is 255 and the colour is final; without
// it the colour values are premultiplied by alpha (which the opaque background makes 255 as
// well, so both forms hold the same bytes). None for an empty or malformed frame, a scale that
// is not positive and finite, or a HUD or bitmap too large to render.
std::optional<platform::image::RGBA8Image>
compositeLiveHUD(const platform::image::RGBA8Image& overMetalFrame,
                 const VollaryHUDViewState& state, double scale, bool opaqueRGB);

} // namespace VollarySubmissionMediaForge
