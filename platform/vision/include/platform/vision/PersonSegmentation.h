#pragma once

// Person segmentation without a downloaded model: a frontal-face detector (the cascades of the
// opencv-data package) places a head-and-torso prior below the face, and GrabCut refines it at
// a reduced size. The result is a small 8-bit mask, bright where the person is, that the caller
// stretches to its frame.

#include "platform/image/RGBA8Image.h"
#include "platform/vision/ImageFilters.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform::vision {

// A rectangle in pixels of the picture it was found in, origin at the top-left corner.
struct FaceBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const FaceBox&, const FaceBox&) = default;
};

class PersonSegmenter {
public:
    virtual ~PersonSegmenter() = default;

    // The mask of the person in the frame, of any size; none when no person is found or the
    // segmentation fails. Called from one thread at a time.
    virtual std::optional<GrayscaleImage> segment(const image::RGBA8Image& frame) = 0;
};

// The frontal-face cascade the segmenter loads by default.
std::filesystem::path defaultFaceCascadePath();

// The largest frontal face in the picture, found at no more than 320 pixels wide; none when
// there is none or the cascade cannot be loaded.
std::optional<FaceBox>
detectLargestFace(const image::RGBA8Image& picture,
                  const std::filesystem::path& cascade = defaultFaceCascadePath());

// One GrabCut segmentation from scratch around the given face, at `workingWidth` pixels wide
// (the height keeps the frame's aspect ratio). The mask has the working size.
GrayscaleImage segmentPersonAroundFace(const image::RGBA8Image& frame, const FaceBox& face,
                                       std::uint32_t workingWidth = 160);

struct FaceSeededSegmenterOptions {
    std::filesystem::path cascade = defaultFaceCascadePath();
    // GrabCut runs on the frame shrunk to this width.
    std::uint32_t workingWidth = 160;
    // The face is looked for on every n-th frame, and on every frame while none is known.
    int detectionInterval = 6;
    // After this many detections in a row find no face, the last face is let go and the
    // segmenter reports no person.
    int missedDetectionsTolerated = 2;
};

// Keeps the last face and GrabCut's colour models between frames: a frame with a fresh
// detection re-learns the models from the frame, the frames between only re-segment with them.
class FaceSeededPersonSegmenter final : public PersonSegmenter {
public:
    explicit FaceSeededPersonSegmenter(FaceSeededSegmenterOptions options = {});
    ~FaceSeededPersonSegmenter() override;
    FaceSeededPersonSegmenter(const FaceSeededPersonSegmenter&) = delete;
    FaceSeededPersonSegmenter& operator=(const FaceSeededPersonSegmenter&) = delete;

    std::optional<GrayscaleImage> segment(const image::RGBA8Image& frame) override;

    // The face the last segmentation was seeded with, in frame pixels.
    std::optional<FaceBox> lastFace() const;

    // Lets go of the face and the colour models, so that the next frame is segmented as by a
    // new segmenter, without loading the cascade again.
    void forget();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::vision
