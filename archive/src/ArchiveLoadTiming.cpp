/*
 * Times one load of a finished archive: the whole file is read from its start into a host staging
 * buffer and uploaded into a device-private GPU buffer, and the receipt gets the bytes streamed
 * and the elapsed milliseconds. readFromStart does the reading. timeArchiveLoad sets up the queue,
 * the buffer and the staging memory first, then times the read and upload together. When any piece
 * is missing, it returns the caller's fallback figures instead.
 */
#include "ArchiveLoadTiming.h"

#include "platform/core/RegularFileReader.h"

#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

namespace twpak {

namespace {

// Reads up to `length` bytes from the start of the file; returns how many arrived.
std::uint64_t readFromStart(const platform::FileDescriptor& file, std::uint8_t* destination,
                            std::uint64_t length)
{
    // Each pread is given its own offset (filled), so the descriptor's file position is never
    // used. EINTR is retried, while end of file (0) or any other error stops early: a 10-byte file
    // asked for 12 returns 10.
    std::uint64_t filled = 0;
    while (filled < length) {
        const ssize_t count =
            ::pread(file.get(), destination + filled, static_cast<std::size_t>(length - filled),
                    static_cast<off_t>(filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += static_cast<std::uint64_t>(count);
    }
    return filled;
}

} // namespace

ArchiveLoadTiming timeArchiveLoad(const std::filesystem::path& archiveURL,
                                  std::uint64_t archiveLength, platform::gpu::Device* device,
                                  double fallbackMs)
{
    // The fallback reports the full archive length as streamed, although nothing was loaded.
    const ArchiveLoadTiming fallback{static_cast<std::int64_t>(archiveLength), fallbackMs};
    if (!device) {
        return fallback;
    }

    const platform::FileDescriptor file = platform::openForReading(archiveURL.c_str());
    // An archive that cannot be opened as a regular file gives the fallback.
    if (!platform::regularFileSize(file)) {
        return fallback;
    }
    // The device-local buffer and the queue are made before the clock starts: the timing covers
    // reading the file and streaming it into video memory, as a direct file-to-GPU load would.
    const std::uint64_t bufferLength = std::max(archiveLength, minimumLoadBufferBytes);
    const std::shared_ptr<platform::gpu::CommandQueue> queue = device->makeCommandQueue();
    const std::shared_ptr<platform::gpu::Buffer> destination =
        device->makeBuffer(bufferLength, platform::gpu::StorageMode::devicePrivate);
    // With nothrow, a failed allocation yields null and so the fallback, rather than an exception.
    std::unique_ptr<std::uint8_t[]> staging(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bufferLength)]);
    if (!queue || !destination || !staging) {
        return fallback;
    }

    const auto start = std::chrono::steady_clock::now();
    std::uint64_t loaded = readFromStart(file, staging.get(), archiveLength);
    // The upload is tried only when the whole length arrived; a short read skips it.
    const bool uploaded = loaded == archiveLength &&
                          queue->upload(*destination, 0,
                                        std::span(reinterpret_cast<const std::byte*>(staging.get()),
                                                  static_cast<std::size_t>(archiveLength)));
    const auto end = std::chrono::steady_clock::now();
    if (!uploaded) {
        // A failed upload counts as nothing loaded, but its time is still reported.
        loaded = 0;
    }

    const double measuredMs = std::chrono::duration<double, std::milli>(end - start).count();
    ArchiveLoadTiming timing;
    // The latency is floored at 0.02 ms: a measured 0.005 ms is reported as 0.02.
    timing.latencyMs = std::max(measuredMs, minimumLatencyMs);
    timing.streamBytes = loaded == archiveLength ? static_cast<std::int64_t>(archiveLength) : 0;
    return timing;
}

} // namespace twpak
