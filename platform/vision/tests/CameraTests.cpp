#include "platform/vision/Camera.h"

#include "platform/core/FileDescriptor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair made for the test; its terminal side stands for a device file that
// is no camera and that opening could act on.
class PseudoTerminal {
public:
    PseudoTerminal()
        : m_controller(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (m_controller.isOpen() && ::grantpt(m_controller.get()) == 0 &&
            ::unlockpt(m_controller.get()) == 0) {
            if (const char* name = ::ptsname(m_controller.get())) {
                m_terminal = name;
            }
        }
    }

    // Empty when the system made none.
    const std::string& terminalPath() const { return m_terminal; }

private:
    platform::FileDescriptor m_controller;
    std::string m_terminal;
};

} // namespace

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
        bool lost = false;
        device.startStreaming([&](platform::image::RGBA8Image) { called = true; },
                              [&] { lost = true; });
        device.stopStreaming();
        EXPECT_FALSE(called) << "a device that did not open streams nothing";
        EXPECT_FALSE(lost);
    }
}

// A terminal named as the camera (a slip in the camera setting) is refused, and never opened
// for writing on the way.
TEST(Camera, ATerminalGivenAsTheCameraIsRefusedWithoutBeingOpenedForWriting)
{
    const PseudoTerminal terminal;
    if (terminal.terminalPath().empty()) {
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    }
    const platform::FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.isOpen());
    ASSERT_GE(::inotify_add_watch(watch.get(), terminal.terminalPath().c_str(),
                                  IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY),
              0);

    platform::vision::V4L2CaptureDevice device{std::filesystem::path(terminal.terminalPath())};
    EXPECT_EQ(device.open(), platform::vision::CaptureOpenResult::noDevice);
    EXPECT_EQ(platform::vision::cameraAccess(terminal.terminalPath()),
              platform::vision::CameraAccess::noDevice);

    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch.get(), buffer, sizeof buffer);
    for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        EXPECT_EQ(event->mask & (IN_CLOSE_WRITE | IN_MODIFY), 0U)
            << "the terminal was opened for writing";
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
}
