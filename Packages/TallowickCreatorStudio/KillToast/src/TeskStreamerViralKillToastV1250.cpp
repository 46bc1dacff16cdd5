/*
 * Builds the kill toast's view. Without a callout it returns the empty view. Otherwise it returns
 * a row of the accent symbol, the tracked callout and, once the clip is bookmarked, the red tag.
 * The row sits in a capsule with an inset border, a material fill and a shadow. The timed variant
 * only fades that same view.
 */
#include "TallowickCreatorStudio/KillToast/TeskStreamerViralKillToastV1250.h"

#include <utility>
#include <vector>

using namespace platform::ui;

TeskStreamerViralKillToastV1250::TeskStreamerViralKillToastV1250(std::optional<std::string> callout,
                                                                 bool clipBookmarked)
    : callout(std::move(callout))
    , clipBookmarked(clipBookmarked)
{
}

View TeskStreamerViralKillToastV1250::body() const
{
    // A missing callout and an empty one both give the empty view, so a host stack adds no width
    // or spacing for it. A single space still counts as a callout.
    if (!callout || callout->empty()) {
        return View();
    }
    const Color accent = clipBookmarked ? orange : cyan;
    std::vector<View> row{
        symbol(clipBookmarked ? "flame.fill" : "scope", Font::system(13, FontWeight::black),
               accent),
        text(*callout, Font::system(12, FontWeight::black, FontDesign::rounded), Colors::white,
             TextFit::naturalWidth, calloutTracking)
            .tag("killToastCallout"),
    };
    if (clipBookmarked) {
        row.push_back(text("CLIP READY", Font::system(9, FontWeight::black, FontDesign::monospaced),
                           Colors::white, TextFit::naturalWidth)
                          .padding(6, 2)
                          .background(Shape::capsule(), red.opacity(0.85))
                          .tag("killToastClipTag"));
    }
    // The border is stroked inside the capsule, so that it does not grow the toast: it outlines
    // the content inset by half its width.
    constexpr double inset = borderLineWidth / 2;
    // Padding of 13.4 × 6.4 inside the stroke plus 0.6 outside it still gives 14 × 7 points. The
    // material and shadow are added after the outer padding, so they cover the whole capsule under
    // the border.
    return horizontalStack(VerticalAlignment::center, 8, std::move(row))
        .padding(14 - inset, 7 - inset)
        .border(Shape::capsule(), accent.opacity(borderOpacity), borderLineWidth)
        .padding(inset)
        .background(Shape::capsule(), ultraThinMaterial)
        .shadow(Colors::black.opacity(0.5), 10, 0, 4)
        .tag("killToast");
}

View TeskStreamerViralKillToastV1250::body(const Fade& transition, platform::Instant now) const
{
    // Only opacity changes, so the toast keeps the frame it has in body().
    return body().opacity(transition.opacity(now));
}
