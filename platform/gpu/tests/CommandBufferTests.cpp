/*
 * Checks three rules for command buffers. Work committed earlier is visible to buffers committed
 * later. A command buffer keeps the resources it uses alive until it finishes. An invalid command
 * fails the whole buffer so that nothing is submitted. Each test records copies and fills into
 * buffers from the fixture's device and queue, then checks the bytes or the commit result.
 */
#include "GPUTestFixture.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace platform::gpu;

namespace {

// Produces the pattern (index * 31 + seed) mod 256. With seed 5 this gives 5, 36, 67 and so on.
std::vector<std::byte> filledBytes(std::size_t count, unsigned seed)
{
    std::vector<std::byte> bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::byte>((index * 31 + seed) & 0xffu);
    }
    return bytes;
}

} // namespace

using CommandBufferTest = GPUTestFixture;

TEST_F(CommandBufferTest, LaterCommandBuffersSeeEarlierResults)
{
    // The source is copied into the private middle buffer, and the second command buffer reads the
    // middle buffer rotated by 1024 bytes.
    const auto source = m_device->makeBuffer(filledBytes(4096, 5));
    const auto middle = m_device->makeBuffer(4096, StorageMode::devicePrivate);
    const auto target = m_device->makeBuffer(4096, StorageMode::shared);
    ASSERT_TRUE(source && middle && target);

    const auto first = m_queue->makeCommandBuffer();
    const auto second = m_queue->makeCommandBuffer();
    ASSERT_TRUE(first && second);
    first->copy(*source, 0, *middle, 0, 4096);
    second->copy(*middle, 1024, *target, 0, 3072);
    second->copy(*middle, 0, *target, 3072, 1024);
    // Committed back to back; only the second is waited for.
    ASSERT_TRUE(first->commit());
    ASSERT_TRUE(second->commit());
    // Only the second buffer is waited for. Correct bytes therefore show that its reads of the
    // middle buffer were ordered after the first buffer's writes.
    second->waitUntilCompleted();
    EXPECT_EQ(second->status(), CommandBufferStatus::completed);

    const auto expected = filledBytes(4096, 5);
    const auto contents = target->contents();
    // The target should hold source bytes 1024 to 4096 first, followed by source bytes 0 to 1024.
    EXPECT_TRUE(std::equal(expected.begin() + 1024, expected.end(), contents.begin()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 1024, contents.begin() + 3072));
}

TEST_F(CommandBufferTest, KeepsItsResourcesUntilItCompletes)
{
    const auto target = m_device->makeBuffer(256, StorageMode::shared);
    ASSERT_NE(target, nullptr);
    {
        const auto commands = m_queue->makeCommandBuffer();
        auto transient = m_device->makeBuffer(256, StorageMode::devicePrivate);
        ASSERT_NE(transient, nullptr);
        commands->fill(*transient, 0, 256, 0x01020304u);
        commands->copy(*transient, 0, *target, 0, 256);
        // The caller's last reference is dropped before commit, so the command buffer alone must
        // keep the transient buffer alive.
        transient.reset();
        ASSERT_TRUE(commands->commit());
        // Released without waiting: the destructor waits for completion.
    }
    const auto contents = target->contents();
    for (std::size_t index = 0; index < 256; index += 4) {
        // The fill word 0x01020304 is checked in little-endian order: byte 0 holds 0x04 and byte 3
        // holds 0x01.
        ASSERT_EQ(std::to_integer<unsigned>(contents[index]), 4u);
        ASSERT_EQ(std::to_integer<unsigned>(contents[index + 3]), 1u);
    }
}

TEST_F(CommandBufferTest, AnInvalidCommandFailsTheWholeBuffer)
{
    const auto first = m_device->makeBuffer(64, StorageMode::shared);
    const auto second = m_device->makeBuffer(64, StorageMode::shared);
    ASSERT_TRUE(first && second);
    std::fill(second->contents().begin(), second->contents().end(), std::byte{0x55});

    const auto commands = m_queue->makeCommandBuffer();
    commands->fill(*first, 0, 64, 0);
    // 32 + 33 = 65, which runs past the 64-byte source. The buffer is marked failed as soon as the
    // command is recorded.
    commands->copy(*first, 32, *second, 0, 33); // one byte past the source
    EXPECT_EQ(commands->status(), CommandBufferStatus::failed);
    commands->copy(*first, 0, *second, 0, 64); // ignored once failed
    EXPECT_FALSE(commands->commit());
    commands->waitUntilCompleted();
    // The second buffer keeps its 0x55 bytes, which shows that neither copy ran.
    for (const std::byte value : second->contents()) {
        ASSERT_EQ(value, std::byte{0x55});
    }

    const struct {
        std::uint64_t offset;
        std::uint64_t length;
    } badFills[] = {{2, 8}, {0, 6}, {60, 8}, {0, 0}, {~std::uint64_t{0} - 3, 8}};
    for (const auto& fill : badFills) {
        const auto filling = m_queue->makeCommandBuffer();
        filling->fill(*first, fill.offset, fill.length, 1);
        EXPECT_FALSE(filling->commit()) << fill.offset << " " << fill.length;
    }
    const auto overlapping = m_queue->makeCommandBuffer();
    // The source range 0 to 32 and the destination range 16 to 48 overlap within the same buffer,
    // so the copy is refused.
    overlapping->copy(*first, 0, *first, 16, 32);
    EXPECT_FALSE(overlapping->commit());
}
