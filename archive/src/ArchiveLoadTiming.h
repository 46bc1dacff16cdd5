#pragma once

// The timed load of a finished archive, which the receipt reports.

#include <cstdint>
#include <filesystem>

namespace platform::gpu {
class Device;
}

namespace twpak {

struct ArchiveLoadTiming {
    std::int64_t streamBytes = 0;
    double latencyMs = 0;
};

// What the receipt shows when no load could be timed.
inline constexpr double fallbackLatencyMs = 0.2;
inline constexpr double minimumLatencyMs = 0.02;
inline constexpr std::uint64_t minimumLoadBufferBytes = 4096;

// The hero-kit packer reports a longer latency for the same fallback.
inline constexpr double heroKitFallbackLatencyMs = 0.25;

// Without a device, or when the file or buffers cannot be had, the fallback: the archive length
// and fallbackMs. Otherwise the duration of one load of the whole archive into a device-local
// buffer, and 0 bytes when that load fell short.
ArchiveLoadTiming timeArchiveLoad(const std::filesystem::path& archiveURL,
                                  std::uint64_t archiveLength, platform::gpu::Device* device,
                                  double fallbackMs = fallbackLatencyMs);

} // namespace twpak
