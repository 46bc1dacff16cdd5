#pragma once

// The app-listing media made from the running game: the icon set, eight store screenshots in
// three device formats with the real HUD over offscreen frames, the four-language listing
// metadata and the app-preview trailer, with a receipt of the whole pack. Every picture is
// staged through the world's promotional positions, so the media are repeatable. The world is
// left in the last position set.

#include "asset-io/listing/OffscreenRender.h"
#include "asset-io/listing/VollarySubmissionPackReceipt.h"
#include "asset-io/listing/TrailerWriter.h"
#include "engine/world/VollaryLanguage.h"
#include "engine/world/VollaryPlayableGameWorld.h"
#include "platform/image/RGBA8Image.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace VollarySubmissionMediaForge {

enum class SharePlayShown { inactive, active };

struct ScreenshotRow {
    std::int64_t slot = 0;
    std::string_view fileName;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double scale = 2;
    VollaryLanguage language = VollaryLanguage::english;
    SharePlayShown sharePlay = SharePlayShown::inactive;
};

inline constexpr std::array<ScreenshotRow, 8> screenshotTable = {{
    {0, "iPad_13in_01_Showcase_2752x2064.png", 2752, 2064, 2.0, VollaryLanguage::english,
     SharePlayShown::active},
    {1, "iPad_13in_02_MacroDice_2752x2064.png", 2752, 2064, 2.0, VollaryLanguage::english,
     SharePlayShown::inactive},
    {2, "iPad_13in_03_Espanol_2752x2064.png", 2752, 2064, 2.0, VollaryLanguage::spanish,
     SharePlayShown::inactive},
    {3, "iPhone_6_7in_01_TurnByTurn_2796x1290.png", 2796, 1290, 3.0, VollaryLanguage::english,
     SharePlayShown::active},
    {4, "iPhone_6_7in_02_ActionShot_2796x1290.png", 2796, 1290, 3.0, VollaryLanguage::english,
     SharePlayShown::inactive},
    {5, "iPhone_6_7in_03_Climax_2796x1290.png", 2796, 1290, 3.0, VollaryLanguage::english,
     SharePlayShown::inactive},
    {6, "Mac_Retina_01_Vollary_2880x1800.png", 2880, 1800, 2.0, VollaryLanguage::english,
     SharePlayShown::inactive},
    {7, "Mac_Retina_02_NightRealm_2880x1800.png", 2880, 1800, 2.0, VollaryLanguage::english,
     SharePlayShown::inactive},
}};

inline constexpr std::string_view metadataFileName = "ASC_Metadata_4Lang.json";
inline constexpr std::string_view screenshotsFolderName = "Screenshots";
inline constexpr std::string_view trailerFolderName = "Trailer";
inline constexpr std::string_view trailerFileName = "AppPreview_1080p60.mp4";
inline constexpr std::string_view iconSetFolderName = "AppIcon.appiconset";
inline constexpr std::string_view iconFileName = "AppIcon.png";
inline constexpr std::int64_t iconSide = 1024;

// The icon set's description and the catalogue root's, byte for byte.
extern const std::string_view iconSetContentsJSON;
extern const std::string_view catalogueContentsJSON;

// Whether the icon PNG was written; the text files are written either way.
enum class IconWritten { no, yes };

// Writes "AppIcon.appiconset" (the 1024 × 1024 icon from promotional position 0, seen from
// 72 % of the orbit distance but no nearer than 12, and its description) and the catalogue's
// "Contents.json" into assetsDir. The orbit distance is restored whatever happens. Throws
// std::filesystem::filesystem_error when a folder or text file cannot be written.
IconWritten generateAppIconSet(VollaryPlayableGameWorld& world, const OffscreenRender& render,
                               const std::filesystem::path& assetsDir);

// Writes the metadata, the screenshots and the trailer under outputDir and returns the
// receipt; writes the receipt nowhere. Throws std::filesystem::filesystem_error when a folder
// or the metadata cannot be written, the JSON coder's EncodingError when the metadata cannot
// be encoded, and what the trailer writer throws.
VollarySubmissionPackReceipt
generateCompleteASCSubmissionPack(VollaryPlayableGameWorld& world, const OffscreenRender& render,
                                  const std::filesystem::path& outputDir,
                                  const TrailerSettings& trailer = {});

// The image over the opaque dark background, written as an RGB PNG without an alpha channel;
// false when it is not valid or cannot be written.
bool saveOpaquePNG(const platform::image::RGBA8Image& image, const std::filesystem::path& to);

// Whether the PNG file declares alpha (a colour type with alpha, or a transparency chunk);
// none when it is no readable PNG.
std::optional<bool> pngDeclaresAlpha(const std::filesystem::path& file);

} // namespace VollarySubmissionMediaForge
