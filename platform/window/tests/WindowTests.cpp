#include "platform/window/Window.h"

#include "XvfbDisplay.h"

#include <algorithm>
#include <gtest/gtest.h>

using platform::window::Window;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        std::string whyUnavailable;
        window = Window::make("Window test", 320, 200, &whyUnavailable);
        if (window == nullptr) {
            GTEST_SKIP() << "No window: " << whyUnavailable;
        }
    }

    std::unique_ptr<Window> window;
};

TEST_F(WindowTest, NamesTheSurfaceExtensionsAndFollowsItsSize)
{
    const auto extensions = window->vulkanInstanceExtensions();
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), "VK_KHR_surface"), extensions.end());
    EXPECT_EQ(window->drawableWidth(), 320u);
    EXPECT_EQ(window->drawableHeight(), 200u);
    window->setSize(400, 300);
    EXPECT_TRUE(window->pumpEvents());
    EXPECT_EQ(window->drawableWidth(), 400u);
    EXPECT_EQ(window->drawableHeight(), 300u);
}
