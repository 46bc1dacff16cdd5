#pragma once

// What the packers line up before an archive is written: shared by the general writer and the
// hero-kit packer.

#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "archive/TeskTWPakManifestV1085.h"

#include <cstdint>
#include <vector>

struct TeskTWPakBinaryArchiveStreamerV1085::PackedEntries {
    TeskTWPakManifestV1085 manifest;
    // The entries' blobs in entry order; laid back to back, they are the payload area. Kept
    // apart, so that none is copied again before it is written.
    std::vector<std::vector<std::uint8_t>> blobs;
    std::uint64_t payloadBytes = 0;
    std::int64_t totalRawBytes = 0;
};
