#pragma once

// Camera capture. A capture device opens once and then streams frames to a handler on a thread
// of its own; the V4L2 device reads the first video capture device of the machine (or the one
// the environment names) through OpenCV at 640 × 480, keeping only the newest frame.

#include "platform/image/RGBA8Image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace platform::vision {

// Names a camera device file (such as /dev/video2) to use instead of the first one found.
inline constexpr const char* cameraDeviceEnvironmentVariable = "VOLLARY_CAMERA_DEVICE";

inline constexpr int cameraFrameWidth = 640;
inline constexpr int cameraFrameHeight = 480;

enum class CaptureOpenResult {
    opened,
    // No device, or the device file is not a video capture device.
    noDevice,
    // The device exists but this user may not open it.
    permissionDenied,
    // The device exists but would not open as a camera.
    failed,
};

enum class CameraAccess {
    noDevice,
    permitted,
    permissionDenied,
};

// How a captured frame's bytes are laid out. OpenCV converts every camera format it knows to
// 8-bit blue, green, red; a format it does not know comes as the driver's own bytes.
enum class CapturedPixelFormat {
    bgr8,
    unconverted,
};

// A frame as the capture hands it over: `height` rows from the top, each starting
// `bytesPerRow` bytes after the one before, which may be more than its pixels take.
struct CapturedFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytesPerRow = 0;
    CapturedPixelFormat format = CapturedPixelFormat::bgr8;
    std::span<const std::uint8_t> bytes;
};

// The captured frame as an opaque RGBA picture of its size; none for a frame without pixels,
// of a format other than bgr8, or whose rows reach past its bytes.
std::optional<image::RGBA8Image> rgbaFrame(const CapturedFrame& frame);

class CaptureDevice {
public:
    using FrameHandler = std::function<void(image::RGBA8Image frame)>;
    // The device stopped delivering (unplugged, or taken by another program).
    using StreamLostHandler = std::function<void()>;

    virtual ~CaptureDevice() = default;

    // Opens the device; once open, later calls report opened again without reopening. After
    // the stream was lost the device is closed, and the next call opens it afresh.
    virtual CaptureOpenResult open() = 0;
    // Starts delivering frames to the handler, on a thread the device owns, one call at a
    // time; when the device stops delivering, `lost` is called once on that thread and no
    // frame follows. Does nothing when the device is not open or already streaming.
    virtual void startStreaming(FrameHandler handler, StreamLostHandler lost) = 0;
    // Returns once the handler has returned for the last time.
    virtual void stopStreaming() = 0;
};

// The device the environment variable names, else the first /dev/video* node that offers
// video capture; none when there is none.
std::optional<std::filesystem::path> chosenCameraDevice();

// Whether the chosen device (or the given one) is a video capture device this process may
// open for reading and writing. Only a character device of the kernel's video class is ever
// opened to find out, and then read-only, without becoming a controlling terminal.
CameraAccess cameraAccess();
CameraAccess cameraAccess(const std::filesystem::path& device);

class V4L2CaptureDevice final : public CaptureDevice {
public:
    // Uses chosenCameraDevice() when it is opened.
    V4L2CaptureDevice();
    explicit V4L2CaptureDevice(std::filesystem::path device);
    ~V4L2CaptureDevice() override;
    V4L2CaptureDevice(const V4L2CaptureDevice&) = delete;
    V4L2CaptureDevice& operator=(const V4L2CaptureDevice&) = delete;

    CaptureOpenResult open() override;
    void startStreaming(FrameHandler handler, StreamLostHandler lost) override;
    void stopStreaming() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::vision
