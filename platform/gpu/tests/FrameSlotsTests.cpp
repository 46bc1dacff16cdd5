/*
 * Tests a pool of frame slots. acquire hands out indices in turn and blocks while none is free,
 * and release frees one. releaseOnCompletion ties a slot to a committed command buffer, so that a
 * handler runs on another thread and the slot is freed after completion. The last two tests need
 * the device and queue from GPUTestFixture. Their inner scopes destroy the pool before the final
 * checks.
 */
#include "GPUTestFixture.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/FrameSlots.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace platform::gpu;

TEST(FrameSlots, HandsOutSlotsInTurnAndReusesOnlyFreedOnes)
{
    FrameSlots slots(3);
    EXPECT_EQ(slots.count(), 3u);
    EXPECT_EQ(slots.acquire(), 0u);
    EXPECT_EQ(slots.acquire(), 1u);
    EXPECT_EQ(slots.acquire(), 2u);

    // All three are taken: the next acquire waits until one is freed.
    std::promise<std::size_t> taken;
    std::thread waiter([&] { taken.set_value(slots.acquire()); });
    auto result = taken.get_future();
    // A 50 ms timeout only shows that acquire has not returned yet. The waiter stays blocked until
    // slot 1 is released just below.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    slots.release(1);
    EXPECT_EQ(result.get(), 1u) << "the only free slot";
    waiter.join();

    slots.release(0);
    slots.release(0); // a slot freed twice counts once
    // Slots 1 and 2 are still held, so 0 is the only slot this acquire can return.
    EXPECT_EQ(slots.acquire(), 0u);
}

class FrameSlotsWithFrames : public GPUTestFixture {};

TEST_F(FrameSlotsWithFrames, CompletionRunsTheHandlerOnAnotherThreadThenFreesTheSlot)
{
    // Declared outside the pool's scope because the handler sets it from another thread and must
    // find it alive. get() below then waits for that value.
    std::promise<std::thread::id> handlerThread;
    {
        FrameSlots slots(1);
        const std::size_t slot = slots.acquire();
        auto commandBuffer = m_queue->makeCommandBuffer();
        ASSERT_TRUE(commandBuffer->commit());
        slots.releaseOnCompletion(slot, commandBuffer,
                                  [&] { handlerThread.set_value(std::this_thread::get_id()); });
        // Dropping the test's own pointer leaves the command buffer to the pool. With one slot,
        // the acquire below can return only after completion has freed it.
        commandBuffer.reset();
        EXPECT_EQ(slots.acquire(), 0u) << "freed after completion";
        slots.release(0);
    }
    EXPECT_NE(handlerThread.get_future().get(), std::this_thread::get_id());
}

TEST_F(FrameSlotsWithFrames, DestructionWaitsForEveryFrameHandedOver)
{
    // Atomic because the handlers run on a thread other than the test's.
    std::atomic<int> completed = 0;
    {
        FrameSlots slots(3);
        for (int frame = 0; frame < 3; ++frame) {
            const std::size_t slot = slots.acquire();
            auto commandBuffer = m_queue->makeCommandBuffer();
            ASSERT_TRUE(commandBuffer->commit());
            slots.releaseOnCompletion(slot, commandBuffer, [&] { ++completed; });
        }
    }
    // Checked after the pool's scope has closed, so all three handlers must have run by the time
    // its destructor returned.
    EXPECT_EQ(completed.load(), 3);
}
