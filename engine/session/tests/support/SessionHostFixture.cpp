#include "SessionHostFixture.h"

#include "GPUTestFixture.h"

#include "platform/core/MainActor.h"

#include <filesystem>

void SessionHostFixture::SetUp()
{
    std::string whyUnavailable;
    device_ = platform::gpu::Device::makeSystemDefault(
        validatingDeviceOptions([log = log_](const platform::gpu::ValidationMessage& message) {
            const std::lock_guard lock(log->mutex);
            log->messages.push_back(message.text);
        }),
        &whyUnavailable);
    if (device_ == nullptr)
        GTEST_SKIP() << "No GPU device: " << whyUnavailable;
    world = std::make_shared<RecordingWorld>();
    host = makeHost(world);
}

void SessionHostFixture::TearDown()
{
    host.reset();
    platform::MainActor::shared().runUntilIdle();
    if (device_ != nullptr)
        device_->waitUntilIdle();
    const std::lock_guard lock(log_->mutex);
    for (const std::string& message : log_->messages)
        ADD_FAILURE() << "Validation: " << message;
}

std::shared_ptr<VollaryUniversalSessionHost>
SessionHostFixture::makeHost(std::shared_ptr<VollaryPlayableGameWorld> hostWorld)
{
    VollaryVaultSpec vaultSpec;
    vaultSpec.vaultSubfolderName = "SessionHostTestVault";
    vaultSpec.pakFilename = "session_host_test.twpak";
    vaultSpec.fallbackAbsoluteVaultPath =
        (std::filesystem::temp_directory_path() / "SessionHostTestVault-absent").string();
    return VollaryUniversalSessionHost::make("sessionhosttest", std::move(hostWorld),
                                             std::move(vaultSpec), [this] { return device_; });
}

void SessionHostFixture::tickFrame(float dt)
{
    ASSERT_NE(host->renderer(), nullptr);
    ASSERT_TRUE(static_cast<bool>(host->renderer()->onFrameStep()));
    host->renderer()->onFrameStep()(dt);
    platform::MainActor::shared().runUntilIdle();
}
