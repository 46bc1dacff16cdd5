#pragma once

// The fixture of every test that needs a GPU: the system default device with the validation
// layer on when it is installed, and a command queue. Without a device the test is skipped
// with the reason; any validation message the test provokes fails it.

#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputePipeline.h"
#include "platform/gpu/Device.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class GPUTestFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The messages received so far, which no longer fail the test: for tests that provoke
    // one on purpose.
    std::vector<platform::gpu::ValidationMessage> takeValidationMessages();

    // Compiles a compute kernel and makes its pipeline; on failure the test fails with the
    // compiler's diagnostics and the result is none.
    std::shared_ptr<platform::gpu::ComputePipeline>
    makeComputePipeline(std::string_view source,
                        std::vector<platform::gpu::ResourceBinding> bindings,
                        std::uint32_t pushConstantLength = 0);

    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::CommandQueue> m_queue;

private:
    struct MessageLog {
        std::mutex mutex;
        std::vector<platform::gpu::ValidationMessage> messages;
    };
    std::shared_ptr<MessageLog> m_log = std::make_shared<MessageLog>();
};

// Device options for tests that make their own device: validation on, messages into log.
platform::gpu::DeviceOptions
validatingDeviceOptions(std::function<void(const platform::gpu::ValidationMessage&)> handler);
