#pragma once

// The receipt of one archive rebuild, from the figures the writer gathered.

#include "ArchiveLoadTiming.h"
#include "archive/TeskTWPakStreamReceiptV1085.h"

#include <cstdint>
#include <string>

namespace twpak {

struct ArchiveFigures {
    std::string archivePath;
    std::int64_t entryCount = 0;
    std::int64_t totalRawBytes = 0;
    std::int64_t archiveBytes = 0;
    bool allSHA256Verified = false;
    ArchiveLoadTiming timing;
};

// Savings to one decimal, latency to two, bandwidth (from the unrounded latency) to one;
// every rounding to the nearest, halves away from zero.
TeskTWPakStreamReceiptV1085 makeStreamReceipt(const ArchiveFigures& figures);

} // namespace twpak
