#pragma once

// Store and live-device media built from the engine's offscreen frames. The HUD compositor lays
// the same heads-up display the player sees over a bare rendered frame and returns one flat
// picture, so that frames are judged and shown as they appear on screen.

#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"

#include "engine/session/VollaryHUDViewState.h"
#include "platform/image/RGBA8Image.h"

#include "platform/ui/View.h"

#include <optional>

namespace VollarySubmissionMediaForge {

// What the composite's alpha bytes hold.
enum class CompositeAlpha {
    // The colour values premultiplied by alpha, as drawn.
    premultiplied,
    // Every alpha byte 255, the colour final.
    opaque,
};

// The frame (straight RGBA) over an opaque dark background, stretched to its own size, with the
// inert HUD for `state` laid out at width/scale by height/scale points, rendered at `scale`
// pixels per point and stretched over the whole frame. The result has the frame's size and is
// opaque everywhere; `opaqueRGB` says how its alpha is stored (the opaque background makes
// every alpha 255 either way, so both forms hold the same bytes). None for an empty or malformed
// frame, a scale that is not positive and finite, or a HUD or bitmap too large to render.
std::optional<platform::image::RGBA8Image>
compositeLiveHUD(const platform::image::RGBA8Image& overMetalFrame,
                 const VollaryHUDViewState& state, double scale, CompositeAlpha opaqueRGB);

// The composite together with what the HUD drew: its alpha stretched onto the frame's pixels
// and the texts its layout placed, so that the text auditor can tell the program's own text
// from lettering of the game world.
struct HUDComposite {
    platform::image::RGBA8Image image;
    DrawnTextLayer drawnText;
};

// As compositeLiveHUD, also handing back the HUD's layer.
std::optional<HUDComposite>
compositeLiveHUDWithDrawnText(const platform::image::RGBA8Image& overMetalFrame,
                              const VollaryHUDViewState& state, double scale,
                              CompositeAlpha opaqueRGB);

// Any view as the HUD is composited: laid out at width/scale by height/scale points, drawn at
// `scale` and stretched over the frame. The HUD compositor is this with the HUD's view; tests
// lay their own labels over a frame with it.
std::optional<HUDComposite> compositeOverlay(const platform::image::RGBA8Image& overMetalFrame,
                                             const platform::ui::View& overlay, double scale,
                                             CompositeAlpha opaqueRGB);

} // namespace VollarySubmissionMediaForge
