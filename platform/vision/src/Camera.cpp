#include "platform/vision/Camera.h"

#include "ImageFiltersOpenCV.h"

#include "platform/core/FileDescriptor.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::vision {

namespace {

// A device that stops delivering (unplugged, or taken by another program) ends the stream
// after this many failed reads in a row, instead of spinning on it.
constexpr int failedReadsBeforeGivingUp = 30;

enum class DeviceProbe {
    videoCapture,
    notVideoCapture,
    missing,
    permissionDenied,
};

// The kernel's name for the class of a character device, from sysfs; none when sysfs does not
// list the device.
std::optional<std::string> characterDeviceSubsystem(dev_t device)
{
    const std::filesystem::path entry = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                        std::to_string(minor(device)) + "/subsystem";
    std::error_code error;
    const std::filesystem::path subsystem = std::filesystem::read_symlink(entry, error);
    if (error) {
        return std::nullopt;
    }
    return subsystem.filename().string();
}

// Opening a device file can act on it: a terminal may become the controlling one, a watchdog
// starts counting down. So nothing is opened that is not a character device of the video
// class, and what is opened is opened read-only, without becoming a controlling terminal and
// without waiting, only to ask whether it captures video.
DeviceProbe probeDevice(const std::filesystem::path& device)
{
    struct stat named {};
    if (::stat(device.c_str(), &named) != 0) {
        return errno == EACCES ? DeviceProbe::permissionDenied : DeviceProbe::missing;
    }
    if (!S_ISCHR(named.st_mode)) {
        return DeviceProbe::notVideoCapture;
    }
    if (const auto subsystem = characterDeviceSubsystem(named.st_rdev);
        subsystem.has_value() && *subsystem != "video4linux") {
        return DeviceProbe::notVideoCapture;
    }
    // Capture needs reading and writing; a device this user may not write is refused.
    if (::access(device.c_str(), R_OK | W_OK) != 0) {
        return errno == EACCES || errno == EPERM || errno == EROFS ? DeviceProbe::permissionDenied
                                                                   : DeviceProbe::missing;
    }
    const platform::FileDescriptor descriptor(
        ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        return errno == EACCES || errno == EPERM ? DeviceProbe::permissionDenied
                                                 : DeviceProbe::missing;
    }
    // The file opened must still be the device looked at above.
    struct stat opened {};
    if (::fstat(descriptor.get(), &opened) != 0 || !S_ISCHR(opened.st_mode) ||
        opened.st_rdev != named.st_rdev) {
        return DeviceProbe::notVideoCapture;
    }
    v4l2_capability capability{};
    if (::ioctl(descriptor.get(), VIDIOC_QUERYCAP, &capability) != 0) {
        return DeviceProbe::notVideoCapture;
    }
    const std::uint32_t capabilities = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                           ? capability.device_caps
                                           : capability.capabilities;
    return (capabilities & V4L2_CAP_VIDEO_CAPTURE) != 0 ? DeviceProbe::videoCapture
                                                        : DeviceProbe::notVideoCapture;
}

// /dev/video* in the order of their numbers, so /dev/video10 comes after /dev/video2.
std::vector<std::filesystem::path> videoDeviceNodes()
{
    std::vector<std::pair<int, std::filesystem::path>> numbered;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "video";
        if (!name.starts_with(prefix) || name.size() == prefix.size()) {
            continue;
        }
        int number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, status] = std::from_chars(first, last, number);
        if (status == std::errc() && end == last) {
            numbered.emplace_back(number, entry.path());
        }
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::filesystem::path> nodes;
    for (auto& [number, path] : numbered) {
        nodes.push_back(std::move(path));
    }
    return nodes;
}

// The matrix a read gave, described without OpenCV's types; a matrix that is no picture has no
// bytes.
CapturedFrame capturedFrameOver(const cv::Mat& captured)
{
    if (captured.empty() || captured.dims != 2) {
        return {};
    }
    const std::size_t bytesPerRow = captured.step[0];
    return {
        static_cast<std::uint32_t>(captured.cols),
        static_cast<std::uint32_t>(captured.rows),
        bytesPerRow,
        captured.type() == CV_8UC3 ? CapturedPixelFormat::bgr8 : CapturedPixelFormat::unconverted,
        {captured.data, (static_cast<std::size_t>(captured.rows) - 1) * bytesPerRow +
                            static_cast<std::size_t>(captured.cols) * captured.elemSize()},
    };
}

} // namespace

std::optional<std::filesystem::path> chosenCameraDevice()
{
    if (const char* named = std::getenv(cameraDeviceEnvironmentVariable); named && *named) {
        return std::filesystem::path(named);
    }
    for (const auto& node : videoDeviceNodes()) {
        const DeviceProbe probe = probeDevice(node);
        // A device this user may not open still counts, so that it is reported as refused
        // rather than as missing.
        if (probe == DeviceProbe::videoCapture || probe == DeviceProbe::permissionDenied) {
            return node;
        }
    }
    return std::nullopt;
}

CameraAccess cameraAccess()
{
    const auto device = chosenCameraDevice();
    return device ? cameraAccess(*device) : CameraAccess::noDevice;
}

CameraAccess cameraAccess(const std::filesystem::path& device)
{
    switch (probeDevice(device)) {
    case DeviceProbe::videoCapture:
        return CameraAccess::permitted;
    case DeviceProbe::permissionDenied:
        return CameraAccess::permissionDenied;
    case DeviceProbe::notVideoCapture:
    case DeviceProbe::missing:
        break;
    }
    return CameraAccess::noDevice;
}

struct V4L2CaptureDevice::State {
    std::optional<std::filesystem::path> device;
    bool deviceGiven = false;
    cv::VideoCapture capture;
    std::mutex streamingMutex;
    std::thread streamingThread;
    std::atomic<bool> stopRequested = false;
    std::atomic<bool> streamLost = false;

    // Called with streamingMutex held.
    void joinStreamingThread()
    {
        if (streamingThread.joinable()) {
            streamingThread.join();
        }
    }
};

V4L2CaptureDevice::V4L2CaptureDevice()
    : m_state(std::make_unique<State>())
{
}

V4L2CaptureDevice::V4L2CaptureDevice(std::filesystem::path device)
    : m_state(std::make_unique<State>())
{
    m_state->device = std::move(device);
    m_state->deviceGiven = true;
}

V4L2CaptureDevice::~V4L2CaptureDevice()
{
    stopStreaming();
}

CaptureOpenResult V4L2CaptureDevice::open()
{
    State& state = *m_state;
    {
        const std::lock_guard lock(state.streamingMutex);
        if (state.streamLost) {
            state.joinStreamingThread();
            state.capture.release();
            state.streamLost = false;
        }
    }
    if (state.capture.isOpened()) {
        return CaptureOpenResult::opened;
    }
    if (!state.deviceGiven) {
        state.device = chosenCameraDevice();
    }
    if (!state.device) {
        return CaptureOpenResult::noDevice;
    }
    switch (probeDevice(*state.device)) {
    case DeviceProbe::missing:
    case DeviceProbe::notVideoCapture:
        return CaptureOpenResult::noDevice;
    case DeviceProbe::permissionDenied:
        return CaptureOpenResult::permissionDenied;
    case DeviceProbe::videoCapture:
        break;
    }
    silenceOpenCVMessages();
    if (!state.capture.open(state.device->string(), cv::CAP_V4L2)) {
        return CaptureOpenResult::failed;
    }
    state.capture.set(cv::CAP_PROP_FRAME_WIDTH, cameraFrameWidth);
    state.capture.set(cv::CAP_PROP_FRAME_HEIGHT, cameraFrameHeight);
    // One driver buffer: every read waits for a fresh frame instead of an old queued one.
    state.capture.set(cv::CAP_PROP_BUFFERSIZE, 1);
    return CaptureOpenResult::opened;
}

void V4L2CaptureDevice::startStreaming(FrameHandler handler, StreamLostHandler lost)
{
    State& state = *m_state;
    const std::lock_guard lock(state.streamingMutex);
    if (!state.capture.isOpened() || state.streamingThread.joinable()) {
        return;
    }
    state.stopRequested = false;
    state.streamingThread =
        std::thread([&state, handler = std::move(handler), lost = std::move(lost)] {
            cv::Mat captured;
            int failedReads = 0;
            while (!state.stopRequested) {
                std::optional<image::RGBA8Image> frame;
                if (state.capture.read(captured)) {
                    frame = rgbaFrame(capturedFrameOver(captured));
                }
                if (!frame) {
                    if (++failedReads >= failedReadsBeforeGivingUp) {
                        state.streamLost = true;
                        if (lost) {
                            lost();
                        }
                        return;
                    }
                    continue;
                }
                failedReads = 0;
                handler(std::move(*frame));
            }
        });
}

void V4L2CaptureDevice::stopStreaming()
{
    State& state = *m_state;
    const std::lock_guard lock(state.streamingMutex);
    if (!state.streamingThread.joinable()) {
        return;
    }
    state.stopRequested = true;
    state.streamingThread.join();
}

} // namespace platform::vision
