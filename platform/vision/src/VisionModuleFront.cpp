// The public functions and classes of this layer, as a program links them: each call goes to
// the vision module, loaded the first time one is made, so that a process that never looks at
// a camera, a face or a text does not load OpenCV or Tesseract.

#include "VisionModuleTable.h"

#include "platform/core/LoadableModule.h"

namespace platform::vision {

namespace {

// Each wrapper below starts here. The function-local static is built on the first call from any of
// them, and C++ makes that first construction happen once even when threads race. Every caller
// reads a null table as the module being unavailable and falls back to an answer of its own.
const VisionModuleTable* module()
{
    static LoadableModule loadable(PLATFORM_VISION_MODULE_FILE, visionModuleEntryFunction);
    return loadable.table<VisionModuleTable>();
}

} // namespace

std::optional<std::filesystem::path> chosenCameraDevice()
{
    const auto* table = module();
    return table != nullptr ? table->chosenCameraDevice() : std::nullopt;
}

// Without the module the answer is noDevice, the same as for a missing device, so callers need
// only one case for "no camera".
CameraAccess cameraAccess()
{
    const auto* table = module();
    return table != nullptr ? table->chosenCameraAccess() : CameraAccess::noDevice;
}

CameraAccess cameraAccess(const std::filesystem::path& device)
{
    const auto* table = module();
    return table != nullptr ? table->cameraAccess(device) : CameraAccess::noDevice;
}

// device is empty when the object was built without a path. makeCaptureDevice then picks the
// chosen camera.
struct V4L2CaptureDevice::State {
    std::optional<std::filesystem::path> device;
    // The module's device, made when this one is first opened.
    std::unique_ptr<CaptureDevice> opened;
};

// An empty device means open() asks the module for the chosen camera rather than a given file.
V4L2CaptureDevice::V4L2CaptureDevice()
    : m_state(std::make_unique<State>())
{
}

V4L2CaptureDevice::V4L2CaptureDevice(std::filesystem::path device)
    : m_state(std::make_unique<State>())
{
    m_state->device = std::move(device);
}

V4L2CaptureDevice::~V4L2CaptureDevice() = default;

// The module's device is made on the first call and kept. Later calls run open() again on the same
// object. With no module, nothing is stored and the result is noDevice.
CaptureOpenResult V4L2CaptureDevice::open()
{
    if (m_state->opened == nullptr) {
        const auto* table = module();
        if (table == nullptr) {
            return CaptureOpenResult::noDevice;
        }
        m_state->opened = table->makeCaptureDevice(m_state->device);
    }
    return m_state->opened->open();
}

// Before open() has made the module's device, or when the module is missing, the handlers are
// dropped unused. The camera tests rely on this: neither handler runs.
void V4L2CaptureDevice::startStreaming(FrameHandler handler, StreamLostHandler lost)
{
    if (m_state->opened != nullptr) {
        m_state->opened->startStreaming(std::move(handler), std::move(lost));
    }
}

void V4L2CaptureDevice::stopStreaming()
{
    if (m_state->opened != nullptr) {
        m_state->opened->stopStreaming();
    }
}

// With no module, every mask reports invalid.
bool GrayscaleImage::isValid() const
{
    const auto* table = module();
    return table != nullptr && table->isValidMask(*this);
}

// Both mirror overloads hand back an unchanged copy of their input when the module is missing.
image::RGBA8Image mirroredLeftToRight(const image::RGBA8Image& image)
{
    const auto* table = module();
    return table != nullptr ? table->mirroredImage(image) : image;
}

GrayscaleImage mirroredLeftToRight(const GrayscaleImage& mask)
{
    const auto* table = module();
    return table != nullptr ? table->mirroredMask(mask) : mask;
}

// The fallback is an empty mask, not one of the requested width and height.
GrayscaleImage stretched(const GrayscaleImage& mask, std::uint32_t width, std::uint32_t height)
{
    const auto* table = module();
    return table != nullptr ? table->stretched(mask, width, height) : GrayscaleImage{};
}

image::RGBA8Image gaussianBlurred(const image::RGBA8Image& image, double sigma)
{
    const auto* table = module();
    return table != nullptr ? table->gaussianBlurred(image, sigma) : image;
}

// The fallback is an empty image, whatever size was asked for.
image::RGBA8Image transparentImage(std::uint32_t width, std::uint32_t height)
{
    const auto* table = module();
    return table != nullptr ? table->transparentImage(width, height) : image::RGBA8Image{};
}

// The fallback is input as given, with background and mask ignored.
image::RGBA8Image blendedWithMask(const image::RGBA8Image& input,
                                  const image::RGBA8Image& background, const GrayscaleImage& mask)
{
    const auto* table = module();
    return table != nullptr ? table->blendedWithMask(input, background, mask) : input;
}

std::optional<FaceBox> detectLargestFace(const image::RGBA8Image& picture,
                                         const std::filesystem::path& cascade)
{
    const auto* table = module();
    return table != nullptr ? table->detectLargestFace(picture, cascade) : std::nullopt;
}

GrayscaleImage segmentPersonAroundFace(const image::RGBA8Image& frame, const FaceBox& face,
                                       std::uint32_t workingWidth)
{
    const auto* table = module();
    return table != nullptr ? table->segmentPersonAroundFace(frame, face, workingWidth)
                            : GrayscaleImage{};
}

// options are held until the first segment(), because the module's segmenter is only made then.
struct FaceSeededPersonSegmenter::State {
    FaceSeededSegmenterOptions options;
    // The module's segmenter, made (and its cascade loaded) by the first segmentation.
    std::unique_ptr<PersonSegmenter> segmenter;
};

FaceSeededPersonSegmenter::FaceSeededPersonSegmenter(FaceSeededSegmenterOptions options)
    : m_state(std::make_unique<State>())
{
    m_state->options = std::move(options);
}

FaceSeededPersonSegmenter::~FaceSeededPersonSegmenter() = default;

// The module's segmenter is made once and reused. Later frames go to the same object, so what it
// kept from earlier frames carries over until forget().
std::optional<GrayscaleImage> FaceSeededPersonSegmenter::segment(const image::RGBA8Image& frame)
{
    if (m_state->segmenter == nullptr) {
        const auto* table = module();
        if (table == nullptr) {
            return std::nullopt;
        }
        m_state->segmenter = table->makeFaceSeededSegmenter(m_state->options);
    }
    return m_state->segmenter->segment(frame);
}

// module() is not null-checked here. segmenter is only set after an earlier module() call returned
// a table, so this relies on it returning one again.
std::optional<FaceBox> FaceSeededPersonSegmenter::lastFace() const
{
    if (m_state->segmenter == nullptr) {
        return std::nullopt;
    }
    return module()->lastFace(*m_state->segmenter);
}

// Before the first segmentation there is no segmenter, so there is nothing to forget.
void FaceSeededPersonSegmenter::forget()
{
    if (m_state->segmenter != nullptr) {
        module()->forget(*m_state->segmenter);
    }
}

std::vector<RecognizedText> recognizeText(const image::RGBA8Image& image,
                                          const TextRecognitionOptions& options)
{
    const auto* table = module();
    return table != nullptr ? table->recognizeText(image, options) : std::vector<RecognizedText>{};
}

bool textRecognitionAvailable()
{
    const auto* table = module();
    return table != nullptr && table->textRecognitionAvailable();
}

// m_token becomes the calling thread's stop token, and the one it replaces is kept. The module
// holds m_token's address, so the scope must stay in place while it lives.
TextRecognitionStopScope::TextRecognitionStopScope(std::stop_token token)
    : m_outerToken(nullptr)
    , m_token(std::move(token))
{
    if (const auto* table = module()) {
        m_outerToken = table->exchangeTextRecognitionStopToken(&m_token);
    }
}

// Puts the outer token back. Nested scopes on one thread must end innermost first, or the thread
// would be left pointing at a token that was already destroyed.
TextRecognitionStopScope::~TextRecognitionStopScope()
{
    if (const auto* table = module()) {
        table->exchangeTextRecognitionStopToken(m_outerToken);
    }
}

} // namespace platform::vision
