/*
 * Checks that runEachInParallel has run the function exactly once for every index below the count
 * by the time it returns, for no indices, one, as many as the cores and more than four times that.
 * It also checks that no more threads are used than the smaller of the count and the cores.
 */
#include "platform/core/ParallelRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(ParallelRuns, EveryIndexRunsOnceBeforeTheCallReturns)
{
    // hardware_concurrency may report 0, so at least one core is assumed.
    const std::size_t cores = std::max(std::thread::hardware_concurrency(), 1U);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, cores, 4 * cores + 3}) {
        std::vector<std::atomic<int>> calls(count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        runEachInParallel(count, [&](std::size_t index) {
            // A run that takes a while, so that a call returning before its runs end is seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++calls[index];
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(calls[index].load(), 1) << "index " << index << " of " << count;
        }
        EXPECT_LE(threads.size(), std::min(count, cores)) << count;
    }
}

} // namespace
} // namespace platform
