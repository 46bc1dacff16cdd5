#pragma once

// A short fade for a view that is inserted or removed: its opacity worked out from the time
// since the fade began. Views are rebuilt rather than animated, so whoever shows the view
// rebuilds it on every frame while the fade runs and draws it at opacity(now); a removed view
// stays in the tree until its fade out has ended.

#include "platform/core/Clock.h"

#include <chrono>

namespace platform::ui {

enum class FadeDirection { in, out };

struct Fade {
    static constexpr std::chrono::milliseconds standardDuration{200};

    FadeDirection direction = FadeDirection::in;
    Instant start;
    std::chrono::steady_clock::duration duration = standardDuration;

    // Rises evenly from 0 at the start of a fade in to 1 at its end, and falls the same way in
    // a fade out; before the start and after the end it holds the value there.
    double opacity(Instant now) const;
    bool isRunning(Instant now) const;
};

} // namespace platform::ui
