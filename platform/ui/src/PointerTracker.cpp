/*
 * Turns pointer events into button presses and drag gestures: a press holds a hit button or drag
 * target, moves past the drag's minimum distance report drag values, and release fires the button
 * or ends the drag. Samples from about the last 100 ms give a velocity that predicts where a
 * released drag carries on.
 */
#include "platform/ui/PointerTracker.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace platform::ui {

namespace {

// The pointer's velocity is taken over this much of its latest movement.
constexpr auto velocityWindow = std::chrono::milliseconds(100);
// A released drag is predicted to travel on at its velocity for this long as it slows down.
constexpr double predictionSeconds = 0.25;

} // namespace

void PointerTracker::pointerDown(const ViewLayout& layout, Point location, Instant time)
{
    // A new press drops any press still held, even if this one hits nothing.
    cancel();
    HitTarget hit = layout.hitTest(location);
    if (hit.kind != HitTarget::Kind::button && hit.kind != HitTarget::Kind::drag) {
        return;
    }
    m_pressed = std::move(hit);
    m_startLocation = location;
    addSample(location, time);
}

void PointerTracker::pointerMoved([[maybe_unused]] const ViewLayout& layout, Point location,
                                  Instant time)
{
    if (!m_pressed || m_pressed->kind != HitTarget::Kind::drag) {
        return;
    }
    addSample(location, time);
    // Samples are kept before the threshold is reached, so the velocity includes the first motion;
    // once started, the drag keeps reporting even if the pointer comes back inside the minimum
    // distance.
    if (!m_dragStarted) {
        const double distance =
            std::hypot(location.x - m_startLocation.x, location.y - m_startLocation.y);
        if (distance < m_pressed->gesture.minimumDistance) {
            return;
        }
        m_dragStarted = true;
    }
    if (m_pressed->gesture.onChanged) {
        m_pressed->gesture.onChanged(dragValue(location));
    }
}

void PointerTracker::pointerUp(const ViewLayout& layout, Point location, Instant time)
{
    if (!m_pressed) {
        return;
    }
    addSample(location, time);
    // The press is copied out and the tracker reset before any action runs, so an action that
    // presses again starts clean.
    const HitTarget pressed = std::move(*m_pressed);
    const bool dragStarted = m_dragStarted;
    const DragValue value = dragValue(location);
    cancel();
    // The actions run last: they may rebuild the layout or press again.
    if (pressed.kind == HitTarget::Kind::button) {
        // Releasing off the pressed button, or over a disabled one, drops the press without an
        // action.
        const HitTarget released = layout.hitTest(location);
        if (released.kind == HitTarget::Kind::button && released.path == pressed.path &&
            released.isEnabled && released.action) {
            released.action();
        }
    } else if (dragStarted && pressed.gesture.onEnded) {
        pressed.gesture.onEnded(value);
    }
}

void PointerTracker::cancel()
{
    m_pressed.reset();
    m_dragStarted = false;
    m_recentSamples.clear();
}

void PointerTracker::addSample(Point location, Instant time)
{
    m_recentSamples.push_back({location, time});
    // At least two samples always stay: with samples at 0, 50 and 120 ms, adding one at 130 ms
    // drops only the 0 ms sample, which is 130 ms old, and keeps the 50 ms one.
    while (m_recentSamples.size() > 2 && time - m_recentSamples.front().time > velocityWindow) {
        m_recentSamples.pop_front();
    }
}

DragValue PointerTracker::dragValue(Point location) const
{
    const Size translation{location.x - m_startLocation.x, location.y - m_startLocation.y};
    Size velocity;
    if (m_recentSamples.size() >= 2) {
        const Sample& first = m_recentSamples.front();
        const Sample& last = m_recentSamples.back();
        const double seconds = std::chrono::duration<double>(last.time - first.time).count();
        // A single sample or equal times leave the velocity at zero. Moving 200 points over 0.1 s
        // gives 2000 points per second, which adds 500 points to the predicted translation.
        if (seconds > 0) {
            velocity = {(last.location.x - first.location.x) / seconds,
                        (last.location.y - first.location.y) / seconds};
        }
    }
    return {m_startLocation,
            location,
            translation,
            {translation.width + velocity.width * predictionSeconds,
             translation.height + velocity.height * predictionSeconds}};
}

} // namespace platform::ui
