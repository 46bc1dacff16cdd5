#pragma once

// A segmented picker: one segment per choice side by side on a shared track, the chosen one
// raised. It only shows `selection`; pressing a segment hands its value to `onSelect`.

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct PickerSegment {
    std::int64_t value = 0;
    std::string title;
};

struct SegmentedPickerStyle {
    // Shown before the segments.
    std::optional<std::string> label;
    Font font = Font::body();
};

// Segments are tagged with this prefix and their title.
inline constexpr const char* segmentTagPrefix = "segment:";

View segmentedPicker(const std::vector<PickerSegment>& segments, std::int64_t selection,
                     std::function<void(std::int64_t)> onSelect,
                     const SegmentedPickerStyle& style = {});

} // namespace platform::ui
