#include "platform/vision/Camera.h"

#include <gtest/gtest.h>

// The machine of the tests has no camera; a device file that is missing, or one that is no
// video device, must be told apart from one that exists but fails.
TEST(Camera, ADeviceThatIsMissingOrNoCameraIsReportedAsNoDevice)
{
    using platform::vision::CameraAccess;
    using platform::vision::CaptureOpenResult;
    for (const char* path : {"/nonexistent/video0", "/dev/null"}) {
        SCOPED_TRACE(path);
        platform::vision::V4L2CaptureDevice device{std::filesystem::path(path)};
        EXPECT_EQ(device.open(), CaptureOpenResult::noDevice);
        EXPECT_EQ(platform::vision::cameraAccess(path), CameraAccess::noDevice);
        bool called = false;
        device.startStreaming([&](platform::image::RGBA8Image) { called = true; });
        device.stopStreaming();
        EXPECT_FALSE(called) << "a device that did not open streams nothing";
    }
}
