/*
 * Builds a switch whose white knob sits at the trailing end of a capsule track when on and at the
 * leading end when off, with the whole track pressed as a button.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/View.h"

#include <utility>

namespace platform::ui {

namespace {

constexpr double trackWidth = 38;
constexpr double trackHeight = 22;
constexpr double knobInset = 2;
// That is 18 points, so the knob and its two insets fill the track height.
constexpr double knobDiameter = trackHeight - 2 * knobInset;

} // namespace

View toggleSwitch(bool isOn, std::function<void(bool)> onChange, Color onColor)
{
    const View knob = shape(Shape::circle(), Colors::white)
                          .frame(knobDiameter, knobDiameter)
                          .tag(SwitchTags::knob);
    const View knobRow = isOn ? horizontalStack(VerticalAlignment::center, 0, {spacer(), knob})
                              : horizontalStack(VerticalAlignment::center, 0, {knob, spacer()});
    return knobRow.padding(knobInset)
        .frame(trackWidth, trackHeight)
        .background(Shape::capsule(), isOn ? onColor : Colors::white.opacity(0.2))
        .button([isOn, onChange = std::move(onChange)] {
            if (onChange) {
                onChange(!isOn);
            }
        })
        .tag(SwitchTags::track);
}

} // namespace platform::ui
