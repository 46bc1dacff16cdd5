/*
 * Turns an archive's figures into a receipt, deriving the savings percentage and the load
 * bandwidth and rounding each.
 */
#include "StreamReceiptFigures.h"

#include <algorithm>
#include <cmath>

namespace twpak {

namespace {

// std::round takes halves away from zero.
double roundedTo(double value, double scale)
{
    // Rounds to steps of 1/scale: with scale 10, 12.345 becomes 12.3.
    return std::round(value * scale) / scale;
}

} // namespace

TeskTWPakStreamReceiptV1085 makeStreamReceipt(const ArchiveFigures& figures)
{
    TeskTWPakStreamReceiptV1085 receipt;
    receipt.archivePath = figures.archivePath;
    receipt.entryCount = figures.entryCount;
    receipt.totalRawBytes = figures.totalRawBytes;
    receipt.totalCompressedBytes = figures.archiveBytes;
    // With no raw bytes, the savings stay 0. For 1000 raw bytes and a 400-byte archive, kept is
    // 0.4 and the savings are 60.0. The savings go negative when header and manifest make the
    // archive larger than the raw bytes.
    if (figures.totalRawBytes >= 1) {
        const double kept =
            static_cast<double>(figures.archiveBytes) / static_cast<double>(figures.totalRawBytes);
        receipt.compressionSavingsPct = roundedTo((1.0 - kept) * 100.0, 10.0);
    }
    receipt.allSHA256Verified = figures.allSHA256Verified;

    const double latencyMs = figures.timing.latencyMs;
    // The result is in MiB per second. The 0.01 ms floor keeps a zero latency from dividing by
    // zero: 1,048,576 bytes in 2 ms gives 500.0.
    const double bandwidth = (static_cast<double>(figures.timing.streamBytes) / 1'048'576.0) /
                             std::max(latencyMs / 1000.0, 0.00001);
    receipt.mtlIOStreamBytes = figures.timing.streamBytes;
    receipt.mtlIOLatencyMs = roundedTo(latencyMs, 100.0);
    receipt.mtlIOBandwidthMBps = roundedTo(bandwidth, 10.0);
    return receipt;
}

} // namespace twpak
