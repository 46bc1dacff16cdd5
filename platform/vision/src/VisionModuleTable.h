#pragma once

// The entry points of the vision module (the OpenCV and Tesseract side of this layer, a shared
// module loaded on first use): the front of the layer forwards every public function and class
// through this table. Both sides are built from the same tree at the same time, so C++ types
// cross the boundary as they are; objects the module makes are used and deleted only through
// their virtual functions, which run the module's code. Without the module (a broken
// installation) the front answers as for input it cannot use: no camera, no face, no text,
// filters that leave their input as it is.

#include "platform/image/RGBA8Image.h"
#include "platform/vision/Camera.h"
#include "platform/vision/ImageFilters.h"
#include "platform/vision/PersonSegmentation.h"
#include "platform/vision/TextRecognition.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace platform::vision {

struct VisionModuleTable {
    std::optional<std::filesystem::path> (*chosenCameraDevice)();
    CameraAccess (*chosenCameraAccess)();
    CameraAccess (*cameraAccess)(const std::filesystem::path& device);
    // A V4L2 device for the given file, or for the chosen one when none is given.
    std::unique_ptr<CaptureDevice> (*makeCaptureDevice)(
        const std::optional<std::filesystem::path>& device);

    bool (*isValidMask)(const GrayscaleImage& mask);
    image::RGBA8Image (*mirroredImage)(const image::RGBA8Image& image);
    GrayscaleImage (*mirroredMask)(const GrayscaleImage& mask);
    GrayscaleImage (*stretched)(const GrayscaleImage& mask, std::uint32_t width,
                                std::uint32_t height);
    image::RGBA8Image (*gaussianBlurred)(const image::RGBA8Image& image, double sigma);
    image::RGBA8Image (*transparentImage)(std::uint32_t width, std::uint32_t height);
    image::RGBA8Image (*blendedWithMask)(const image::RGBA8Image& input,
                                         const image::RGBA8Image& background,
                                         const GrayscaleImage& mask);

    std::optional<FaceBox> (*detectLargestFace)(const image::RGBA8Image& picture,
                                                const std::filesystem::path& cascade);
    GrayscaleImage (*segmentPersonAroundFace)(const image::RGBA8Image& frame, const FaceBox& face,
                                              std::uint32_t workingWidth);
    // The module's face-seeded segmenter; segmenting and deleting it go through its virtual
    // functions, its last face through lastFace, forgetting through forget.
    std::unique_ptr<PersonSegmenter> (*makeFaceSeededSegmenter)(
        const FaceSeededSegmenterOptions& options);
    std::optional<FaceBox> (*lastFace)(const PersonSegmenter& faceSeededSegmenter);
    void (*forget)(PersonSegmenter& faceSeededSegmenter);

    std::vector<RecognizedText> (*recognizeText)(const image::RGBA8Image& image,
                                                 const TextRecognitionOptions& options);
    bool (*textRecognitionAvailable)();
    // Makes token the stop token that readings on the calling thread obey (none: nullptr) and
    // hands back the one it replaces; TextRecognitionStopScope is built on it.
    const std::stop_token* (*exchangeTextRecognitionStopToken)(const std::stop_token* token);
};

// The module's side of the table's exchangeTextRecognitionStopToken.
const std::stop_token* exchangeTextRecognitionStopToken(const std::stop_token* token);

// The name of the module's entry function, which returns its table.
inline constexpr const char* visionModuleEntryFunction = "platform_vision_module_table";

} // namespace platform::vision
