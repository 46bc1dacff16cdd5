/*
 * Builds the store listing pack in one output folder: the metadata records, one screenshot per row
 * of the screenshot table, and the trailer. It then fills a receipt whose pass flag is computed
 * last from its other fields. Screenshots and the app icon are flattened over a dark background
 * and written as RGB PNGs, then counted and audited. Every render moves the shared world into a
 * promo scenario first, so the world is left in whatever state the last step chose. The icon step
 * is the exception for orbit distance, which it restores.
 */
#include "asset-io/listing/SubmissionPack.h"

#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"
#include "asset-io/qa/VollarySubmissionMediaForge.h"
#include "engine/session/VollaryHUDViewState.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace VollarySubmissionMediaForge {

// Written verbatim as the icon set's and the catalogue folder's contents files.
const std::string_view iconSetContentsJSON =
    "{\n"
    "  \"images\" : [\n"
    "    { \"filename\" : \"AppIcon.png\", \"idiom\" : \"universal\", \"platform\" : \"ios\", "
    "\"size\" : \"1024x1024\" },\n"
    "    { \"filename\" : \"AppIcon.png\", \"idiom\" : \"mac\", \"scale\" : \"2x\", \"size\" : "
    "\"512x512\" }\n"
    "  ],\n"
    "  \"info\" : { \"author\" : \"xcode\", \"version\" : 1 }\n"
    "}";
const std::string_view catalogueContentsJSON =
    "{ \"info\" : { \"author\" : \"xcode\", \"version\" : 1 } }";

namespace {

constexpr float iconDistanceFactor = 0.72f;
constexpr float nearestIconDistance = 12.0f;
// Red 0.04, green 0.06, blue 0.08.
constexpr std::array<double, 3> opaqueBackground = {0.04, 0.06, 0.08};
// Store screenshots are large; zlib's own balance keeps them small without a slow write.
constexpr platform::image::PNGEncoding opaqueEncoding{
    .channels = platform::image::PNGChannels::rgb,
    .compressionLevel = platform::image::defaultPNGCompression,
};

// The image drawn over the opaque background, every alpha then 255.
platform::image::RGBA8Image flattened(const platform::image::RGBA8Image& image)
{
    platform::image::RGBA8Image flat = image;
    // Pixels are RGBA bytes, four per pixel. Each colour channel is blended over the background by
    // its alpha. For (255, 0, 0, 128), red becomes 133 and green becomes 8.
    for (std::size_t pixel = 0; pixel < flat.pixels.size(); pixel += 4) {
        const double alpha = flat.pixels[pixel + 3] / 255.0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const double value = flat.pixels[pixel + channel] * alpha +
                                 opaqueBackground[channel] * 255.0 * (1 - alpha);
            flat.pixels[pixel + channel] = static_cast<std::uint8_t>(std::lround(value));
        }
        flat.pixels[pixel + 3] = 255;
    }
    return flat;
}

// Puts the orbit distance back on every way out, an exception from the render included.
class OrbitDistanceRestorer {
public:
    // Reads the distance at construction, so the value restored is the one before any change made
    // in the restorer's scope.
    explicit OrbitDistanceRestorer(VollaryPlayableGameWorld& world)
        : m_world(world)
        , m_distance(world.orbitDistance())
    {
    }
    ~OrbitDistanceRestorer() { m_world.setOrbitDistance(m_distance); }
    OrbitDistanceRestorer(const OrbitDistanceRestorer&) = delete;
    OrbitDistanceRestorer& operator=(const OrbitDistanceRestorer&) = delete;

    float distance() const { return m_distance; }

private:
    VollaryPlayableGameWorld& m_world;
    float m_distance;
};

void writeMetadata(const VollaryPlayableGameWorld& world, const std::filesystem::path& outputDir)
{
    platform::json::Value records = platform::json::Value::array();
    for (const VollaryLocalizedASCMetadata& record : world.ascMetadataCatalog()) {
        records.push_back(record.toJSON());
    }
    platform::writeFileAtomically(outputDir / metadataFileName,
                                  platform::json::encodePretty(records));
}

struct ScreenshotTally {
    std::int64_t count = 0;
    bool allOpaque = true;
    bool allPhotoreal = true;
};

// A frame with no image, a failed composite or a failed save returns early. That screenshot is
// then missing from the count without marking the tally as failed.
void takeScreenshot(VollaryPlayableGameWorld& world, const OffscreenRender& render,
                    const ScreenshotRow& row, const std::filesystem::path& folder,
                    ScreenshotTally& tally)
{
    // The scenario and camera must be settled before rendering, or the frame shows the previous
    // row's view.
    world.configureForPromoScenario(row.slot);
    world.convergeCameraImmediately();
    const VollaryMetal4Renderer::OffscreenFrame frame = render(row.width, row.height);
    const VollaryHUDViewState state(world, row.language,
                                    {.sharePlayActive = row.sharePlay == SharePlayShown::active});
    if (!frame.image) {
        return;
    }
    const std::optional<platform::image::RGBA8Image> composite =
        compositeLiveHUD(*frame.image, state, row.scale, CompositeAlpha::opaque);
    if (!composite) {
        return;
    }
    const std::filesystem::path file = folder / row.fileName;
    if (!saveOpaquePNG(*composite, file)) {
        return;
    }
    ++tally.count;
    // A header that cannot be read leaves the opaque flag as it was.
    if (const std::optional<bool> declaresAlpha = pngDeclaresAlpha(file)) {
        tally.allOpaque = tally.allOpaque && !*declaresAlpha;
    }
    // Each saved screenshot is audited under its file name; any single failure clears the flag for
    // the whole run.
    tally.allPhotoreal = tally.allPhotoreal && TeskVisualPhotorealismAuditorV1310::auditFrame(
                                                   *composite, std::string(row.fileName))
                                                   .passed;
}

} // namespace

// Rejects an invalid image or one larger than the PNG limit. Only filesystem and invalid-argument
// errors from the write become false; any other exception propagates.
bool saveOpaquePNG(const platform::image::RGBA8Image& image, const std::filesystem::path& to)
{
    if (!image.isValid() || image.width > platform::image::maximumPNGDimension ||
        image.height > platform::image::maximumPNGDimension) {
        return false;
    }
    try {
        platform::image::writePNG(to, flattened(image), opaqueEncoding);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

std::optional<bool> pngDeclaresAlpha(const std::filesystem::path& file)
{
    const std::optional<platform::image::PNGHeader> header =
        platform::image::readPNGHeaderOfFile(file);
    if (!header) {
        return std::nullopt;
    }
    return header->declaresAlpha();
}

// Renders a square icon from promo slot 0, with the camera pulled in to 72 % of its distance but
// never nearer than 12. The restorer's scope closes before the contents files are written, so the
// world's orbit distance is back before the function returns.
IconWritten generateAppIconSet(VollaryPlayableGameWorld& world, const OffscreenRender& render,
                               const std::filesystem::path& assetsDir)
{
    const std::filesystem::path iconSetFolder = assetsDir / iconSetFolderName;
    std::filesystem::create_directories(iconSetFolder);
    world.configureForPromoScenario(0);

    IconWritten written = IconWritten::no;
    {
        const OrbitDistanceRestorer restorer(world);
        world.setOrbitDistance(
            std::max(restorer.distance() * iconDistanceFactor, nearestIconDistance));
        world.convergeCameraImmediately();
        const VollaryMetal4Renderer::OffscreenFrame frame = render(iconSide, iconSide);
        if (frame.image && saveOpaquePNG(*frame.image, iconSetFolder / iconFileName)) {
            written = IconWritten::yes;
        }
    }
    // The contents files are written even when the icon was not, so the result reports the PNG
    // separately.
    platform::writeFileAtomically(iconSetFolder / "Contents.json", iconSetContentsJSON);
    platform::writeFileAtomically(assetsDir / "Contents.json", catalogueContentsJSON);
    return written;
}

// Folder creation and the metadata write are not caught, so a failure there propagates before any
// rendering.
VollarySubmissionPackReceipt
generateCompleteASCSubmissionPack(VollaryPlayableGameWorld& world, const OffscreenRender& render,
                                  const std::filesystem::path& outputDir,
                                  const TrailerSettings& trailer)
{
    const std::filesystem::path screenshotsFolder = outputDir / screenshotsFolderName;
    const std::filesystem::path trailerFolder = outputDir / trailerFolderName;
    std::filesystem::create_directories(screenshotsFolder);
    std::filesystem::create_directories(trailerFolder);
    writeMetadata(world, outputDir);

    ScreenshotTally tally;
    // Screenshots follow the table's order, and each row reconfigures the world.
    for (const ScreenshotRow& row : screenshotTable) {
        takeScreenshot(world, render, row, screenshotsFolder, tally);
    }

    // Checked before the trailer renders. The trailer moves to act 0's scenario at frame 0, so the
    // scenarios this check visits do not leak into the movie.
    const bool actsShowTheirGames = trailerActsShowTheirGames(world);
    const TrailerMeasurement movie =
        render1080p60StereoTrailer(world, render, trailerFolder / trailerFileName, trailer);
    VollarySubmissionPackReceipt receipt{
        .screenshotsCount = tally.count,
        .allOpaqueZeroAlpha = tally.allOpaque,
        .allPhotorealPassed = tally.allPhotoreal,
        .trailerWidth = movie.w,
        .trailerHeight = movie.h,
        .trailerDurationSec = movie.dur,
        .trailerFPS = movie.fps,
        .trailerHasAudio = movie.audio,
        .trailerSizeBytes = movie.bytes,
        .trailerActsShowTheirGames = actsShowTheirGames,
        .passed = false,
    };
    // Computed after every other field is set, because the verdict is derived from them.
    receipt.passed = receipt.meetsListingLimits();
    return receipt;
}

} // namespace VollarySubmissionMediaForge
