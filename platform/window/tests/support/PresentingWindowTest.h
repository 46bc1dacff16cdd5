#pragma once

#include "PresentingWindow.h"

#include "GPUTestFixture.h"
#include "XvfbDisplay.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The fixture of the tests that present: the window (its size given to the constructor) and
// a device with the validation layer on, any message of which fails the test. Without a
// display, a window or such a device the test is skipped with the reason.
class PresentingWindowTest : public ::testing::Test {
protected:
    PresentingWindowTest(std::string title, std::uint32_t width, std::uint32_t height)
        : m_title(std::move(title))
        , m_width(width)
        , m_height(height)
    {
    }

    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        std::string whyUnavailable;
        auto opened = openPresentingWindow(
            m_title, m_width, m_height,
            validatingDeviceOptions([log = m_log](const platform::gpu::ValidationMessage& message) {
                const std::lock_guard lock(log->mutex);
                log->messages.push_back(message.text);
            }),
            whyUnavailable);
        if (!opened.has_value()) {
            GTEST_SKIP() << whyUnavailable;
        }
        m_window = std::move(opened->window);
        m_device = std::move(opened->device);
    }

    // After the subclass has released what it made on the device.
    void TearDown() override
    {
        if (m_device != nullptr) {
            m_device->waitUntilIdle();
        }
        m_device.reset();
        const std::lock_guard lock(m_log->mutex);
        for (const std::string& message : m_log->messages) {
            ADD_FAILURE() << "Validation: " << message;
        }
    }

    std::unique_ptr<platform::window::Window> m_window;
    std::shared_ptr<platform::gpu::Device> m_device;

private:
    struct MessageLog {
        std::mutex mutex;
        std::vector<std::string> messages;
    };

    std::string m_title;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::shared_ptr<MessageLog> m_log = std::make_shared<MessageLog>();
};
