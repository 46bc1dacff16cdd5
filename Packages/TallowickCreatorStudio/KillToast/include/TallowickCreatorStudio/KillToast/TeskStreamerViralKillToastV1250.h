#pragma once

// The kill toast: a capsule with a short callout after a kill and, once the moment has been
// saved as a clip, a "CLIP READY" tag. It keeps no state; the host view inserts and removes it
// and, for the toast's own transition, draws it through a short fade while it comes and goes
// (the platform's scale from 0.88 is left out).

#include "platform/core/Clock.h"
#include "platform/ui/Fade.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

struct TeskStreamerViralKillToastV1250 {
    // The accents of the dark appearance the views are drawn in.
    static constexpr platform::ui::Color cyan =
        platform::ui::Color::srgb(100 / 255.0, 210 / 255.0, 1);
    static constexpr platform::ui::Color orange =
        platform::ui::Color::srgb(1, 159 / 255.0, 10 / 255.0);
    static constexpr platform::ui::Color red = platform::ui::Color::srgb(1, 69 / 255.0, 58 / 255.0);
    // The ultra-thin material as a translucent fill: the view layer draws no backdrop blur.
    static constexpr platform::ui::Color ultraThinMaterial =
        platform::ui::Color::srgb(0.16, 0.16, 0.18, 0.55);
    static constexpr double borderOpacity = 0.65;
    static constexpr double borderLineWidth = 1.2;
    // Points between the callout's letters.
    static constexpr double calloutTracking = 0.8;

    std::optional<std::string> callout;
    // Changes the symbol and the accent colour and adds the tag.
    bool clipBookmarked = false;

    TeskStreamerViralKillToastV1250(std::optional<std::string> callout, bool clipBookmarked);

    // The empty view, taking no space, without a callout of at least one character.
    platform::ui::View body() const;
    // The toast part of the way through its insertion (a fade in) or removal (a fade out).
    platform::ui::View body(const platform::ui::Fade& transition, platform::Instant now) const;
};
