#pragma once

// Where a buffer's memory lives.

namespace platform::gpu {

enum class StorageMode {
    // Host-visible and coherent, mapped for the buffer's whole life: the CPU writes and reads
    // it directly.
    shared,
    // Device-local: reached from the CPU only through copies on a command queue.
    devicePrivate,
};

} // namespace platform::gpu
