#pragma once

// A session host over a recording test world on a validating GPU device. Without a GPU device
// the test is skipped; any validation message fails it.

#include "RecordingWorld.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryUniversalSessionHost.h"

#include "platform/gpu/Device.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

class SessionHostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A host over `world`, or nullptr (with the test skipped) without a GPU device.
    std::shared_ptr<VollaryUniversalSessionHost>
    makeHost(std::shared_ptr<VollaryPlayableGameWorld> world);

    // One drawn frame's tick of `dt`, and the main-actor job it queues.
    void tickFrame(float dt);

    std::shared_ptr<RecordingWorld> m_world;
    std::shared_ptr<VollaryUniversalSessionHost> m_host;

private:
    struct MessageLog {
        std::mutex mutex;
        std::vector<std::string> messages;
    };
    std::shared_ptr<MessageLog> m_log = std::make_shared<MessageLog>();
    std::shared_ptr<platform::gpu::Device> m_device;
};
