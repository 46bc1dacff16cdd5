#pragma once

// The engine's on-screen text auditor, the small sibling of the realism text critic: enough
// readable text, no two text boxes overlapping, none touching the frame's edge and no
// developer jargon in player-facing text. Its self-test renders a deliberately bad caption.

#include "platform/image/RGBA8Image.h"
#include "platform/vision/TextRecognition.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct OCRAuditResult {
    std::int64_t recognized = 0;
    std::int64_t overlaps = 0;
    std::int64_t clips = 0;
    std::vector<std::string> leaks;
    bool passed = false;
};

namespace VollaryVisionOCRAuditor {

// In this order, which is the order of one box's leaks.
extern const std::array<std::string_view, 10> forbiddenTerms;

// Recognition at the fast level, then auditRecognizedText.
OCRAuditResult audit(const platform::image::RGBA8Image& cgImage);
// The rules applied to lines already recognised, in their order.
OCRAuditResult auditRecognizedText(const std::vector<platform::vision::RecognizedText>& recognized);

// True when the self-test caption is rejected for a leak.
bool verifySyntheticTrapCaught();

} // namespace VollaryVisionOCRAuditor
