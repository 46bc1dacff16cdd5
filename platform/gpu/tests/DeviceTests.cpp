/*
 * Checks the device itself and its buffer and sampler creation. Making and destroying the first
 * device prints nothing. Validation is enabled exactly when the Khronos layer is installed, and
 * its messages reach the installed handler. Buffers round-trip through uploads and read-backs in
 * both storage modes. Out-of-range and empty requests are refused. Two helpers supply the layer
 * lookup and a byte pattern.
 */
#include "GPUTestFixture.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Sampler.h"

#include "DeviceVulkan.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace platform::gpu;

namespace {

// Uses the usual two-call enumeration. The second call may lower the count, so the search stops at
// the updated count.
bool isValidationLayerInstalled()
{
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.begin() + count, [](const VkLayerProperties& layer) {
        return std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0;
    });
}

// Produces the pattern (start + 7 * index) mod 256.
std::vector<std::byte> countingBytes(std::size_t count, unsigned start)
{
    std::vector<std::byte> bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::byte>((start + index * 7) & 0xffu);
    }
    return bytes;
}

} // namespace

// Runs first in its own process under CTest, so the device made here is the process's first:
// the loader, the layers and the driver must print nothing, neither when the device is made
// nor when it goes away.
TEST(DeviceCreationTest, PrintsNothing)
{
    // Capture starts before creation, and the device lives in an inner scope, so both its creation
    // and its destruction are captured.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string whyUnavailable;
    {
        const auto device = Device::makeSystemDefault(
            validatingDeviceOptions([](const ValidationMessage&) {}), &whyUnavailable);
        if (device != nullptr) {
            EXPECT_NE(device->makeCommandQueue(), nullptr);
        }
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(warned, "");
    // The skip comes only after the silence checks, so a device that fails to be created must also
    // print nothing.
    if (!whyUnavailable.empty()) {
        GTEST_SKIP() << "No GPU device: " << whyUnavailable;
    }
}

using DeviceTest = GPUTestFixture;

TEST_F(DeviceTest, IsTheSystemDefaultWithValidationWhenInstalled)
{
    EXPECT_FALSE(m_device->name().empty());
    // Validation must be on exactly when the loader reports the Khronos validation layer.
    EXPECT_EQ(m_device->isValidationEnabled(), isValidationLayerInstalled());
    EXPECT_GE(m_device->maxSamplerAnisotropy(), 1.0f);
    EXPECT_NE(m_device->vulkan().device, VK_NULL_HANDLE);
}

TEST_F(DeviceTest, ValidationMessagesReachTheHandler)
{
    if (!m_device->isValidationEnabled()) {
        GTEST_SKIP() << "The Vulkan validation layer is not installed";
    }
    // A buffer without any usage is invalid; the driver copes with it.
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 16;
    info.usage = 0;
    VkBuffer buffer = VK_NULL_HANDLE;
    const VkDevice device = m_device->vulkan().device;
    // The result is ignored. The buffer is destroyed only if a handle came back.
    vkCreateBuffer(device, &info, nullptr, &buffer);
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, buffer, nullptr);
    }
    const auto messages = takeValidationMessages();
    // The first message collected for the invalid creation must be an error that mentions usage.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().severity, ValidationSeverity::error);
    EXPECT_NE(messages.front().text.find("usage"), std::string::npos);
}

TEST_F(DeviceTest, BuffersRoundTripInSharedAndPrivateMemory)
{
    for (const StorageMode storage : {StorageMode::shared, StorageMode::devicePrivate}) {
        SCOPED_TRACE(storage == StorageMode::shared ? "shared" : "private");
        const auto buffer = m_device->makeBuffer(1000, storage);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->length(), 1000u);
        // Only shared buffers expose their contents. Private buffers return an empty span.
        EXPECT_EQ(buffer->contents().empty(), storage == StorageMode::devicePrivate);

        const auto whole = countingBytes(1000, 3);
        ASSERT_TRUE(m_queue->upload(*buffer, 0, whole));
        const auto part = countingBytes(100, 200);
        // Overwrites the last 100 bytes. The expected vector is patched the same way, and the
        // partial read-back at 950 checks the end of the buffer.
        ASSERT_TRUE(m_queue->upload(*buffer, 900, part));

        auto expected = whole;
        std::copy(part.begin(), part.end(), expected.begin() + 900);
        EXPECT_EQ(m_queue->readBack(*buffer, 0, 1000), expected);
        EXPECT_EQ(m_queue->readBack(*buffer, 950, 50),
                  std::vector<std::byte>(expected.begin() + 950, expected.end()));
    }
}

TEST_F(DeviceTest, BufferRangesOutsideTheBufferAreRefused)
{
    const auto buffer = m_device->makeBuffer(64, StorageMode::devicePrivate);
    ASSERT_NE(buffer, nullptr);
    const auto bytes = countingBytes(16, 0);
    // 49 + 16 = 65 runs past the 64-byte buffer. The following lines test a wrapping offset, a
    // read that ends at 68, and a length that overflows.
    EXPECT_FALSE(m_queue->upload(*buffer, 49, bytes));
    EXPECT_FALSE(m_queue->upload(*buffer, ~std::uint64_t{0} - 4, bytes));
    EXPECT_FALSE(m_queue->readBack(*buffer, 60, 8).has_value());
    EXPECT_FALSE(m_queue->readBack(*buffer, 8, ~std::uint64_t{0}).has_value());
    // 48 + 16 = 64 ends exactly at the buffer's end and is accepted.
    EXPECT_TRUE(m_queue->upload(*buffer, 48, bytes));
}

TEST_F(DeviceTest, MakesNoEmptyBuffer)
{
    // A zero length or empty initial data produces no buffer.
    EXPECT_EQ(m_device->makeBuffer(0, StorageMode::shared), nullptr);
    EXPECT_EQ(m_device->makeBuffer(std::span<const std::byte>{}), nullptr);
    const auto bytes = countingBytes(12, 9);
    const auto filled = m_device->makeBuffer(bytes);
    ASSERT_NE(filled, nullptr);
    // A buffer made from bytes exposes contents that equal those bytes.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), filled->contents().begin()));
}

TEST_F(DeviceTest, MakesTheRendererSamplers)
{
    SamplerDescriptor anisotropicRepeat;
    anisotropicRepeat.minFilter = SamplerFilter::linear;
    anisotropicRepeat.magFilter = SamplerFilter::linear;
    anisotropicRepeat.mipFilter = SamplerMipFilter::linear;
    anisotropicRepeat.maxAnisotropy = 8;
    anisotropicRepeat.sAddressMode = SamplerAddressMode::repeat;
    anisotropicRepeat.tAddressMode = SamplerAddressMode::repeat;
    SamplerDescriptor shadowCompare;
    shadowCompare.minFilter = SamplerFilter::linear;
    shadowCompare.magFilter = SamplerFilter::linear;
    shadowCompare.compareFunction = CompareFunction::lessEqual;
    // Covers an anisotropic, repeating, trilinear sampler and a comparison sampler using
    // lessEqual.
    for (const SamplerDescriptor& descriptor : {anisotropicRepeat, shadowCompare}) {
        EXPECT_NE(m_device->makeSampler(descriptor), nullptr);
    }
}
