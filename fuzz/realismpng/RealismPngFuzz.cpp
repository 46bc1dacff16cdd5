// Feeds arbitrary bytes, read as a PNG, to the realism frame auditors. Whatever picture comes
// out, every audit ends with figures in their ranges; the text auditor's contrast sampler is
// given boxes made of the input's last bytes, inside, across and outside the picture.

#include "SmallQuarantine.h"

#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"
#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "platform/image/PNGCodec.h"
#include "platform/vision/FeaturePrint.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

// Larger pictures only repeat the same loops for longer.
constexpr std::uint64_t largestAuditedPixelCount = 512 * 512;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

bool isShare(double value)
{
    return value >= 0 && value <= 1;
}

// Boxes from the input's last bytes: each four bytes a box, scaled to reach past every edge.
std::vector<platform::vision::RecognizedText> boxesFrom(std::span<const std::uint8_t> bytes)
{
    std::vector<platform::vision::RecognizedText> boxes;
    const std::size_t count = std::min<std::size_t>(bytes.size() / 4, 8);
    const std::span<const std::uint8_t> tail = bytes.last(count * 4);
    for (std::size_t index = 0; index < count; ++index) {
        const auto at = [&](std::size_t offset) {
            return tail[index * 4 + offset] / 127.0 - 0.5;
        };
        boxes.push_back({"TODO nan", at(0), at(1), at(2), at(3), 1});
    }
    return boxes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto image = platform::image::decodePNG(bytes);
    if (!image || std::uint64_t{image->width} * image->height > largestAuditedPixelCount) {
        return 0;
    }
    namespace Photoreal = TeskVisualPhotorealismAuditorV1310;
    const TeskPhotorealismFrameReportV1310 frame = Photoreal::auditFrame(*image, "fuzz.png");
    require(isShare(frame.meanLuminance) && isShare(frame.blownOutWhiteFraction) &&
            isShare(frame.crushedBlackFraction) && isShare(frame.missingTextureMagentaFraction) &&
            isShare(frame.meanColorSaturation) && isShare(frame.dynamicRangeP95MinusP05));
    require(std::isfinite(frame.microTextureGradientScore) && frame.microTextureGradientScore >= 0);
    require(frame.passed == frame.violations.empty());

    // The feature print costs more than everything else a run does, so the picture's print is
    // made once and compared with itself and with the flat grey's, which is made once a
    // process; the temporal audit compares its frames' prints the same way.
    static const platform::image::RGBA8Image flatGrey{1, 1, {128, 128, 128, 255}};
    static const platform::vision::FeaturePrint flatGreyPrint =
        platform::vision::makeFeaturePrint(flatGrey);
    const platform::vision::FeaturePrint print = platform::vision::makeFeaturePrint(*image);
    if (!print.values.empty()) {
        require(platform::vision::featurePrintDistance(print, print) == 0.0F);
    }
    if (const std::optional<float> distance =
            platform::vision::featurePrintDistance(print, flatGreyPrint)) {
        require(std::isfinite(*distance) && *distance >= 0 &&
                *distance <= platform::vision::largestFeaturePrintDistance);
    }
    require(Photoreal::countLargeImpactDeltaBlobs(*image, flatGrey) <= 96 * 27 / 114);

    const TeskDeepVisionOCRReportV1310 text =
        TeskDeepVisionOCRRealismCriticV1310::auditRecognizedText(
            *image, boxesFrom(bytes), "fuzz.png", ConsumerCopyCleanliness::enforced, 2.6, 0.16,
            DiegeticWorldEdgeSigns::notAllowed);
    require(text.minContrastRatio >= 1 && text.minContrastRatio <= 21 + 1e-9);
    require(isShare(text.centralViewportClutterFraction));
    return 0;
}
