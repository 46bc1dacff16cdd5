#pragma once

// Turns a window's pointer events into button presses and drag gestures of a layout. A button
// runs when the pointer is released over the same button it was pressed on; a drag begins once
// the pointer has moved the gesture's minimum distance. The layout may be rebuilt between
// events: buttons are matched by their place in the view tree.

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewLayout.h"

#include <deque>
#include <optional>

namespace platform::ui {

class PointerTracker {
public:
    void pointerDown(const ViewLayout& layout, Point location, Instant time);
    void pointerMoved(const ViewLayout& layout, Point location, Instant time);
    void pointerUp(const ViewLayout& layout, Point location, Instant time);
    // Forgets the current press without running anything, as when the window loses focus.
    void cancel();

    bool isDragging() const { return m_dragStarted; }

private:
    struct Sample {
        Point location;
        Instant time;
    };
    DragValue dragValue(Point location) const;
    void addSample(Point location, Instant time);

    std::optional<HitTarget> m_pressed;
    Point m_startLocation;
    bool m_dragStarted = false;
    std::deque<Sample> m_recentSamples;
};

} // namespace platform::ui
