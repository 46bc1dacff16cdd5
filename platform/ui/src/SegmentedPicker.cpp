/*
 * Builds a row of tappable text segments on a rounded track, with the selected segment on a light
 * fill, optionally preceded by a label and a colon.
 */
#include "platform/ui/SegmentedPicker.h"

#include "platform/ui/View.h"

#include <memory>
#include <utility>

namespace platform::ui {

namespace {

constexpr double trackCornerRadius = 6;
constexpr double segmentCornerRadius = 5;
constexpr double trackInset = 2;

} // namespace

View segmentedPicker(const std::vector<PickerSegment>& segments, std::int64_t selection,
                     std::function<void(std::int64_t)> onSelect, const SegmentedPickerStyle& style)
{
    // One copy of the callback for every segment's action.
    const auto shared = std::make_shared<std::function<void(std::int64_t)>>(std::move(onSelect));
    std::vector<View> row;
    row.reserve(segments.size());
    for (const PickerSegment& segment : segments) {
        // Selection is matched by value, so every segment sharing the selected value is
        // highlighted.
        const bool isSelected = segment.value == selection;
        const Color fill = isSelected ? Colors::white.opacity(0.26) : Colors::clear;
        // Padding scales with the font: at size 10 the two insets are 8 and 2.5 points.
        row.push_back(text(segment.title, style.font, Colors::primary)
                          .padding(style.font.size * 0.8, style.font.size * 0.25)
                          .background(Shape::roundedRectangle(segmentCornerRadius), fill)
                          .button([shared, value = segment.value] {
                              // An empty callback makes taps do nothing; each tap passes that
                              // segment's own value.
                              if (*shared) {
                                  (*shared)(value);
                              }
                          })
                          .tag(segmentTagPrefix + segment.title));
    }
    View picker =
        horizontalStack(VerticalAlignment::center, 0, std::move(row))
            .padding(trackInset)
            .background(Shape::roundedRectangle(trackCornerRadius), Colors::white.opacity(0.08));
    if (!style.label.has_value()) {
        return picker;
    }
    return horizontalStack(
        VerticalAlignment::center, 8,
        {text(*style.label + ":", style.font, Colors::primary, TextFit::naturalWidth),
         std::move(picker)});
}

} // namespace platform::ui
