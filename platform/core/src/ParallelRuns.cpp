/*
 * Calls run(index) once for each index below count, spread over as many threads as the hardware
 * reports, capped at count and including the calling thread. Each thread claims indices from a
 * shared atomic counter until it passes count; the jthreads join when the function returns.
 */
#include "platform/core/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void runEachInParallel(std::size_t count, const std::function<void(std::size_t)>& run)
{
    std::atomic<std::size_t> next = 0;
    const auto runTheNext = [&] {
        // next++ is an atomic fetch-and-add, so no two threads get the same index.
        for (std::size_t index = next++; index < count; index = next++) {
            run(index);
        }
    };
    const std::size_t threadCount =
        std::min<std::size_t>(count, std::max(std::thread::hardware_concurrency(), 1U));
    std::vector<std::jthread> helpers;
    try {
        for (std::size_t helper = 1; helper < threadCount; ++helper) {
            helpers.emplace_back(runTheNext);
        }
    } catch (const std::system_error&) {
        // Fewer threads take the rest.
    }
    runTheNext();
}

} // namespace platform
