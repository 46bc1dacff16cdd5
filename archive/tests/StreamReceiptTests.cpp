/*
 * Tests how stream receipts are filled in and how the timed load of a finished archive behaves.
 * makeStreamReceipt turns raw and archive sizes into savings rounded to one decimal. It turns a
 * load timing into latency rounded to two decimals and bandwidth rounded to one, with halves
 * rounded away from zero. timeArchiveLoad falls back to a fixed latency without a device or a
 * file; on a device it measures one load. The device tests use GPUTestFixture's m_device together
 * with their own scratch folder.
 */
#include "ArchiveLoadTiming.h"
#include "ArchiveTestSupport.h"
#include "StreamReceiptFigures.h"

#include "GPUTestFixture.h"

using namespace archive_test;

namespace {

TeskTWPakStreamReceiptV1085 receiptFor(std::int64_t rawBytes, std::int64_t archiveBytes,
                                       twpak::ArchiveLoadTiming timing = {0, 0.2})
{
    // Path, one entry, raw and archive sizes, verified flag and timing; only the sizes and timing
    // vary between tests.
    return twpak::makeStreamReceipt({"/pack.twpak", 1, rawBytes, archiveBytes, true, timing});
}

class ArchiveLoad : public ScratchFolderTest {};

class ArchiveLoadOnDevice : public GPUTestFixture {
protected:
    // GPUTestFixture provides no scratch folder, so this fixture keeps one of its own.
    ScratchFolder m_folder;
};

} // namespace

TEST(StreamReceipt, SavingsAreRoundedToOneDecimal)
{
    struct Case {
        std::int64_t rawBytes;
        std::int64_t archiveBytes;
        double expectedPct;
    };
    // 15 or 17 bytes for 16 save exactly 6.25 or -6.25 per cent: halves go away from zero.
    const std::vector<Case> cases = {
        {1000, 400, 60.0}, {1000, 1500, -50.0}, {0, 120, 0.0},  {3, 1, 66.7},
        {3, 2, 33.3},      {16, 15, 6.3},       {16, 17, -6.3}, {1000, 1000, 0.0},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(receiptFor(testCase.rawBytes, testCase.archiveBytes).compressionSavingsPct,
                  testCase.expectedPct)
            << testCase.rawBytes << " into " << testCase.archiveBytes;
    }
}

TEST(StreamReceipt, LatencyAndBandwidthRoundHalvesAwayFromZero)
{
    struct Case {
        twpak::ArchiveLoadTiming timing;
        double expectedLatencyMs;
        double expectedBandwidth;
    };
    // Bandwidth is streamBytes / 1,048,576 divided by latency in seconds: 1,048,576 bytes in 0.125
    // ms is 1 / 0.000125 = 8,000. The latency itself shows as 0.13, rounded half away from zero.
    const std::vector<Case> cases = {
        // 1.25 MB in one second: 1.25 rounds up to 1.3.
        {{1'310'720, 1000.0}, 1000.0, 1.3},
        {{1'048'576, 0.125}, 0.13, 8000.0},
        // The bandwidth uses the unrounded latency.
        {{1'048'576, 0.2004}, 0.2, 4990.0},
        // Below 0.01 ms the bandwidth divides by 0.01 ms.
        {{1'048'576, 0.004}, 0.0, 100'000.0},
        {{0, 3.0}, 3.0, 0.0},
        // The hero-kit packer's fallback divides by 0.00025 s.
        {{1'048'576, twpak::heroKitFallbackLatencyMs}, 0.25, 4000.0},
    };
    for (const Case& testCase : cases) {
        const TeskTWPakStreamReceiptV1085 receipt = receiptFor(1000, 400, testCase.timing);
        // The timing's byte count is copied into the receipt as is.
        EXPECT_EQ(receipt.mtlIOStreamBytes, testCase.timing.streamBytes);
        EXPECT_EQ(receipt.mtlIOLatencyMs, testCase.expectedLatencyMs) << testCase.timing.latencyMs;
        EXPECT_EQ(receipt.mtlIOBandwidthMBps, testCase.expectedBandwidth)
            << testCase.timing.latencyMs;
    }
}

TEST_F(ArchiveLoad, FallsBackWithoutADevice)
{
    const std::filesystem::path archive = writeFile("pack.twpak", compressibleBytes(5000, 1));
    const twpak::ArchiveLoadTiming withoutDevice = twpak::timeArchiveLoad(archive, 5000, nullptr);
    // Without a device the expected size is reported as streamed and the latency is the 0.2 ms
    // default, or the fallback passed in.
    EXPECT_EQ(withoutDevice.streamBytes, 5000);
    EXPECT_EQ(withoutDevice.latencyMs, 0.2);
    EXPECT_EQ(
        twpak::timeArchiveLoad(archive, 5000, nullptr, twpak::heroKitFallbackLatencyMs).latencyMs,
        0.25);
}

TEST_F(ArchiveLoadOnDevice, FallsBackWithoutAFile)
{
    const twpak::ArchiveLoadTiming withoutFile =
        twpak::timeArchiveLoad(m_folder.pathOf("missing.twpak"), 5000, m_device.get());
    EXPECT_EQ(withoutFile.streamBytes, 5000);
    EXPECT_EQ(withoutFile.latencyMs, 0.2);
}

TEST_F(ArchiveLoadOnDevice, TimesOneLoadOfTheWholeArchiveIntoVideoMemory)
{
    const std::filesystem::path archive =
        m_folder.writeFile("pack.twpak", compressibleBytes(100'000, 2));

    const twpak::ArchiveLoadTiming complete =
        twpak::timeArchiveLoad(archive, 100'000, m_device.get());
    EXPECT_EQ(complete.streamBytes, 100'000);
    EXPECT_GE(complete.latencyMs, 0.02);

    // A file shorter than the archive that was written: the load did not complete.
    const twpak::ArchiveLoadTiming incomplete =
        twpak::timeArchiveLoad(archive, 100'001, m_device.get());
    // Expecting one byte more than the file holds marks the load incomplete: no bytes are
    // reported, although a latency is still measured.
    EXPECT_EQ(incomplete.streamBytes, 0);
    EXPECT_GE(incomplete.latencyMs, 0.02);
}
