#pragma once

// The facecam's self-test: it paints a synthetic person and its mask, cuts the person out as
// the camera feed's cutout mode does, measures the result, composes a 1280 × 720 proof picture
// of a creator screen around it and writes that as a PNG file. Nothing in the application
// calls it.

#include "platform/json/JsonValue.h"
#include "platform/draw/Color.h"
#include "platform/draw/Canvas.h"

#include <filesystem>
#include <string>
#include <vector>

struct TeskCreatorFacecamSelfTestReceiptV1045 {
    std::string proofPNGPath;
    // Shares of the cut-out picture's pixels with an alpha below 12 and above 240; the soft
    // edges between count in neither.
    double bgOcclusionTransparentRatio = 0;
    double subjectOpaqueRatio = 0;
    // Read from the proof picture: the recording pill with its red dot is in its place.
    bool replayKitAvailable = false;
    // Read from the proof picture: the facecam card lies inside the screen and shows the cut-out,
    // the room's own pixels showing the screen behind the card and the person's their colour.
    bool dragAndScaleClampedOK = false;
    // Read from the proof picture: the recording caption that announces game audio and the
    // microphone was drawn into the pill.
    bool micLevelMeterWorking = false;

    // The keys are the field names, in this order.
    platform::json::Value toJSON() const;
    // Every key is required; throws platform::json::DecodingError.
    static TeskCreatorFacecamSelfTestReceiptV1045 fromJSON(const platform::json::Value& value);

    friend bool operator==(const TeskCreatorFacecamSelfTestReceiptV1045&,
                           const TeskCreatorFacecamSelfTestReceiptV1045&) = default;
};

// One shape of the self-test's 256 × 256 pictures, in pixels with the origin at the
// bottom-left corner and y growing upwards.
struct FacecamSelfTestShape {
    enum class Kind {
        ellipse,
        rectangle,
    };

    Kind kind = Kind::rectangle;
    platform::draw::Rect bounds;
    platform::draw::Color color;
};

// The synthetic person (shapes over the room's colour) and its mask (shapes over black).
struct FacecamSelfTestDrawing {
    platform::draw::Color room;
    std::vector<FacecamSelfTestShape> subject;
    std::vector<FacecamSelfTestShape> mask;

    // Shoulders, head and headphone cups, and the same four shapes in white as the mask.
    static FacecamSelfTestDrawing standard();
};

namespace TeskCreatorFacecamSelfTestV1045 {

// Writes the proof to the target, creating missing parent folders first; nothing is written
// before the proof is complete. Throws CreatorCamError: 1 when the proof canvas cannot be made,
// 2 when the person or mask picture cannot, 3 when the PNG file cannot be written at the
// target, 4 when the PNG cannot be encoded; a parent folder that cannot be made throws
// std::filesystem::filesystem_error.
TeskCreatorFacecamSelfTestReceiptV1045
runSelfTestAndRenderProof(const std::filesystem::path& target);
TeskCreatorFacecamSelfTestReceiptV1045
runSelfTestAndRenderProof(const std::filesystem::path& target,
                          const FacecamSelfTestDrawing& drawing);

} // namespace TeskCreatorFacecamSelfTestV1045
