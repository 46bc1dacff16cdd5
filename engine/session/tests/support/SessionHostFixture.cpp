/*
 * Gives each test a validating GPU device, a fresh RecordingWorld and a session host over them,
 * then tears them down in the order its checks need. The device's validation callback writes into
 * a shared log, and TearDown turns each logged message into a failure.
 */
#include "SessionHostFixture.h"

#include "GPUTestFixture.h"

#include "platform/core/MainActor.h"

#include <filesystem>

void SessionHostFixture::SetUp()
{
    std::string whyUnavailable;
    m_device = platform::gpu::Device::makeSystemDefault(
        validatingDeviceOptions([log = m_log](const platform::gpu::ValidationMessage& message) {
            const std::lock_guard lock(log->mutex);
            log->messages.push_back(message.text);
        }),
        &whyUnavailable);
    if (m_device == nullptr) {
        // Skipping returns from SetUp with m_world and m_host still null, which derived fixtures
        // check for.
        GTEST_SKIP() << "No GPU device: " << whyUnavailable;
    }
    m_world = std::make_shared<RecordingWorld>();
    m_host = makeHost(m_world);
}

void SessionHostFixture::TearDown()
{
    // The host goes first, then the main-actor jobs it left are run and the GPU finishes its work.
    // This way validation messages from that work are in the log before it is read.
    m_host.reset();
    platform::MainActor::shared().runUntilIdle();
    if (m_device != nullptr) {
        m_device->waitUntilIdle();
    }
    const std::lock_guard lock(m_log->mutex);
    for (const std::string& message : m_log->messages) {
        ADD_FAILURE() << "Validation: " << message;
    }
}

std::shared_ptr<VollaryUniversalSessionHost>
SessionHostFixture::makeHost(std::shared_ptr<VollaryPlayableGameWorld> hostWorld)
{
    VollaryVaultSpec vaultSpec;
    vaultSpec.vaultSubfolderName = "SessionHostTestVault";
    vaultSpec.pakFilename = "session_host_test.twpak";
    vaultSpec.fallbackAbsoluteVaultPath =
        (std::filesystem::temp_directory_path() / "SessionHostTestVault-absent").string();
    // The device comes from a function that reads m_device each time it is called, so the host
    // depends on the fixture being alive when it calls it.
    return VollaryUniversalSessionHost::make("sessionhosttest", std::move(hostWorld),
                                             std::move(vaultSpec), [this] { return m_device; });
}

void SessionHostFixture::tickFrame(float dt)
{
    ASSERT_NE(m_host->renderer(), nullptr);
    ASSERT_TRUE(static_cast<bool>(m_host->renderer()->onFrameStep()));
    // The renderer's frame callback is called directly, as a drawn frame would call it, and the
    // main actor then runs the job that tick queues.
    m_host->renderer()->onFrameStep()(dt);
    platform::MainActor::shared().runUntilIdle();
}
