#pragma once

// Work split into runs that need nothing of each other, spread over the machine's cores.

#include <cstddef>
#include <functional>

namespace platform {

// Calls run(index) once for each index from 0 to count - 1, on up to as many threads as the
// machine has cores, this one included, and returns when every call has. Each thread takes the
// next index none has taken, so the calls are made in no set order. When a thread cannot be
// started, the threads that could take the rest.
void runEachInParallel(std::size_t count, const std::function<void(std::size_t)>& run);

} // namespace platform
