// The vision module's one exported function: the table of its entry points.

#include "VisionModuleTable.h"

namespace platform::vision {

namespace {

// Lives in static storage so that the address handed out below stays valid. Lambdas stand in for
// functions whose bare address would not pick one version, such as mirroredLeftToRight, which
// takes an image or a mask.
const VisionModuleTable table{
    .chosenCameraDevice = &chosenCameraDevice,
    .chosenCameraAccess = [] { return cameraAccess(); },
    .cameraAccess = [](const std::filesystem::path& device) { return cameraAccess(device); },
    .makeCaptureDevice =
        [](const std::optional<std::filesystem::path>& device) -> std::unique_ptr<CaptureDevice> {
        // A given path opens that device; without one, the device's default constructor chooses.
        if (device) {
            return std::make_unique<V4L2CaptureDevice>(*device);
        }
        return std::make_unique<V4L2CaptureDevice>();
    },
    .isValidMask = [](const GrayscaleImage& mask) { return mask.isValid(); },
    .mirroredImage = [](const image::RGBA8Image& image) { return mirroredLeftToRight(image); },
    .mirroredMask = [](const GrayscaleImage& mask) { return mirroredLeftToRight(mask); },
    .stretched = &stretched,
    .gaussianBlurred = &gaussianBlurred,
    .transparentImage = &transparentImage,
    .blendedWithMask = &blendedWithMask,
    .detectLargestFace = &detectLargestFace,
    .segmentPersonAroundFace = &segmentPersonAroundFace,
    .makeFaceSeededSegmenter =
        [](const FaceSeededSegmenterOptions& options) -> std::unique_ptr<PersonSegmenter> {
        // Handed out through the PersonSegmenter base.
        return std::make_unique<FaceSeededPersonSegmenter>(options);
    },
    .lastFace =
        [](const PersonSegmenter& segmenter) {
            // The cast requires that the segmenter was made by makeFaceSeededSegmenter.
            return static_cast<const FaceSeededPersonSegmenter&>(segmenter).lastFace();
        },
    .forget =
        [](PersonSegmenter& segmenter) {
            static_cast<FaceSeededPersonSegmenter&>(segmenter).forget();
        },
    .recognizeText = &recognizeText,
    .textRecognitionAvailable = &textRecognitionAvailable,
    .exchangeTextRecognitionStopToken = &exchangeTextRecognitionStopToken,
};

} // namespace

} // namespace platform::vision

// C linkage and default visibility keep the name plain and exported. Callers receive the table as
// an untyped pointer and must treat it as a VisionModuleTable.
extern "C" __attribute__((visibility("default"))) const void* platform_vision_module_table()
{
    return &platform::vision::table;
}
