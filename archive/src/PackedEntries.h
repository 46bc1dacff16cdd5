#pragma once

// What the packers line up before an archive is written: shared by the general writer and the
// hero-kit packer.

#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "archive/TeskTWPakManifestV1085.h"

#include <cstdint>
#include <vector>

struct TeskTWPakBinaryArchiveStreamerV1085::PackedEntries {
    TeskTWPakManifestV1085 manifest;
    // The entries' blobs back to back, as they follow the manifest.
    std::vector<std::uint8_t> payload;
    std::int64_t totalRawBytes = 0;
};
