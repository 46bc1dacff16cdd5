#pragma once

// The symbols the views can show, drawn as vector paths (Canvas::drawSymbol) and named like
// their counterparts in the system symbol set, so that view code reads the same:
// "sparkles", "arrow.up.arrow.down.square", "camera.aperture", "video.fill", "gyroscope",
// "globe.americas.fill", "person.2.fill", "speaker.wave.2.fill", "speaker.slash.fill",
// "die.face.1.fill" to "die.face.6.fill", "crown.fill", "arrow.clockwise.circle.fill",
// "person.2.wave.2.fill", "shareplay", "play.circle.fill", "person.crop.circle.fill",
// "minus.circle.fill", "plus.circle.fill", "chevron.right.circle.fill", "record.circle",
// "square.on.circle", "video", "person.and.background.dotted", "mic.fill", "mic.slash.fill",
// "sparkles.tv.fill", "flame.fill", "scope", "person.fill", "person.fill.checkmark",
// "bolt.circle.fill", "waveform.circle.fill" and "icloud.fill".

#include "platform/draw/Font.h"
#include "platform/draw/Geometry.h"

#include <string_view>

namespace platform::draw {

bool isKnownSymbol(std::string_view name);
// The box a symbol takes at a font's size, like a glyph of that size.
Size symbolSize(std::string_view name, const Font& font);

} // namespace platform::draw
