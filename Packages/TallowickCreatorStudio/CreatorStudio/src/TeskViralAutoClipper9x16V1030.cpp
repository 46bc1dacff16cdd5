#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"

#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"
#include "TallowickCreatorStudio/CreatorStudio/ClipperError.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/Folders.h"
#include "platform/media/MovieWriter.h"
#include "platform/text/TextForms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace TeskViralAutoClipper9x16V1030 {

namespace {

namespace draw = platform::draw;
namespace fs = std::filesystem;

constexpr double frameWidth = clipWidth;
constexpr double frameHeight = clipHeight;
constexpr std::int64_t minimumFrameCount = 30;
constexpr std::int64_t averageBitRate = 6'500'000;

// The clip's drawing is specified with the origin at the bottom-left and y growing upwards;
// the canvas has it at the top-left with y growing downwards.
draw::Rect flipped(double x, double y, double width, double height)
{
    return draw::Rect{x, frameHeight - y - height, width, height};
}

draw::Point flippedBaseline(double x, double y)
{
    return draw::Point{x, frameHeight - y};
}

// The face that stands in for the bold grotesque the clip was designed with.
draw::Font captionFont(double size)
{
    return draw::Font{.family = "Inter", .weight = draw::FontWeight::bold, .size = size};
}

// A caption keeps the frame's side margin on its right too: drawn smaller when it is too
// long, down to this share of its size, and only then shortened at a word's end.
constexpr double captionMargin = 64;
constexpr double smallestCaptionScale = 0.6;
constexpr std::string_view ellipsis = "\u2026";

double widthOf(const draw::Canvas& canvas, std::string_view text, const draw::Font& font)
{
    return canvas.measureText(text, font).width;
}

// The text cut after its last whole word that leaves room for an ellipsis, or, for a first
// word longer than the line, between two of its characters.
std::string shortenedToFit(const draw::Canvas& canvas, const std::string& text,
                           const draw::Font& font, double room)
{
    const auto withEllipsis = [](std::string_view kept) {
        return std::string(kept) += ellipsis;
    };
    std::string kept = text;
    for (std::size_t space = kept.find_last_of(' '); space != std::string::npos;
         space = kept.find_last_of(' ')) {
        const std::size_t lastKept = kept.find_last_not_of(' ', space);
        if (lastKept == std::string::npos) {
            break;
        }
        kept.erase(lastKept + 1);
        if (widthOf(canvas, withEllipsis(kept), font) <= room) {
            return withEllipsis(kept);
        }
    }
    while (!kept.empty()) {
        kept = std::string(platform::text::wholeCharactersWithin(kept, kept.size() - 1));
        if (widthOf(canvas, withEllipsis(kept), font) <= room) {
            return withEllipsis(kept);
        }
    }
    return withEllipsis("");
}

struct FittedCaption {
    std::string text;
    draw::Font font;
};

// The caption in the width between its left edge and the frame's right margin.
FittedCaption fittedCaption(const draw::Canvas& canvas, const std::string& text, double size,
                            double left)
{
    const double room = frameWidth - captionMargin - left;
    draw::Font font = captionFont(size);
    const double width = widthOf(canvas, text, font);
    if (width <= room) {
        return {text, font};
    }
    const double smallest = size * smallestCaptionScale;
    // Widths grow with the size, so the proportional size is close; hinting may need a step.
    font.size = std::max(smallest, std::floor(size * room / width));
    while (font.size > smallest && widthOf(canvas, text, font) > room) {
        font.size = std::max(smallest, font.size - 1);
    }
    if (widthOf(canvas, text, font) <= room) {
        return {text, font};
    }
    return {shortenedToFit(canvas, text, font, room), font};
}

void fillCaption(draw::Canvas& canvas, const std::string& text, double size,
                 const draw::Color& color, double x, double y)
{
    const FittedCaption caption = fittedCaption(canvas, text, size, x);
    canvas.fillText(caption.text, caption.font, color, flippedBaseline(x, y));
}

// The picture as it was given, and as it is drawn: premultiplied, and reduced to the largest
// size it is drawn at.
struct GameplayPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    draw::PremultipliedImage prepared;
};

// Zoomed from 1.02 to 1.10 of the frame's width.
double pictureWidthAt(double t)
{
    return (0.08 * t + 1.02) * frameWidth;
}

void drawGameplayPicture(draw::Canvas& canvas, const GameplayPicture& picture, double t,
                         double shakeX, double shakeY)
{
    const double width = pictureWidthAt(t);
    const double pictureWidth = std::max<double>(picture.width, 1.0);
    const double height = width * (double(picture.height) / pictureWidth);
    canvas.drawImage(picture.prepared.pixels(),
                     flipped((frameWidth - width) * 0.5 + shakeX,
                             (frameHeight - height) * 0.5 + shakeY, width, height));
}

void drawStandByBoard(draw::Canvas& canvas, double t, double shakeX, double shakeY)
{
    const double q = std::sin(10.0 * t);
    canvas.fillRectangle(flipped(shakeX + 60, shakeY + 360, 960, 1180),
                         draw::Color{0.09, 0.16, 0.28, 1});
    canvas.fillRectangle(flipped(shakeX + 110, 480 + 35 * q + shakeY, (0.7 * t + 0.28) * 860, 46),
                         draw::Color{0.14, 0.86, 0.98, 0.92});
    // The ball does not shake.
    canvas.fillEllipse(
        flipped(420 + 200 * std::sin(12.0 * t), 880 + 120 * std::cos(9.0 * t), 240, 240),
        draw::Color{1, 0.78, 0.14, 0.96});
}

void drawOverlay(draw::Canvas& canvas, double t, const ClipTexts& texts)
{
    canvas.fillRectangle(flipped(0, 1630, 1080, 290), draw::Color{0.02, 0.04, 0.08, 0.86});
    canvas.fillRectangle(flipped(0, 0, 1080, 280), draw::Color{0.02, 0.04, 0.08, 0.86});
    canvas.fillRectangle(flipped(48, 1626, 984, 6), draw::Color{0.18, 0.9, 1, 0.95});
    canvas.fillEllipse(flipped(64, 1800, 32, 32), draw::Color{1, 0.25, 0.28, 1});
    if (t > 0.0) {
        canvas.fillRectangle(flipped(56, 86, 968 * t, 14), draw::Color{1, 0.82, 0.14, 1});
    }
    fillCaption(canvas, platform::text::uppercase(texts.gameTitle), 40, {0.24, 0.94, 1, 1}, 114,
                1806);
    fillCaption(canvas, texts.highlightHeadline, 56, {1, 1, 1, 1}, 64, 1710);
    fillCaption(canvas, texts.statBadge, 48, {1, 0.84, 0.18, 1}, 64, 150);
}

std::int64_t wallClockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Where the movie goes: the file asked for, or a name of the export's own in the clips folder,
// which a finished clip takes only while no file holds it.
struct Destination {
    fs::path path;
    bool replacesFile = false;
};

Destination destinationFor(const std::string& gameTitle, const std::optional<fs::path>& outputURL)
{
    if (outputURL) {
        if (outputURL->has_parent_path()) {
            fs::create_directories(outputURL->parent_path());
        }
        return Destination{*outputURL, true};
    }
    const fs::path folder = defaultClipsDirectory();
    const std::string name = ClipFileNames::clipName(gameTitle, "_Highlight_", wallClockSeconds());
    return Destination{folder / name, false};
}

fs::path clipsFolder()
{
    return platform::Folders::movies() / "TallowickClips";
}

std::optional<GameplayPicture>
preparedPicture(const std::optional<platform::image::RGBA8Image>& picture)
{
    if (!picture) {
        return std::nullopt;
    }
    const double largestWidth = std::ceil(pictureWidthAt(1.0)) + 1;
    const double aspect = double(picture->height) / std::max<double>(picture->width, 1.0);
    const double largestHeight = std::ceil(largestWidth * aspect) + 1;
    const auto side = [](double length) {
        return static_cast<std::uint32_t>(std::min(length, double(draw::Canvas::maximumDimension)));
    };
    return GameplayPicture{
        picture->width, picture->height,
        draw::PremultipliedImage(*picture, side(largestWidth), side(largestHeight))};
}

// The picture comes prepared, so that an export converts and reduces it once for all its frames.
void drawPreparedFrame(draw::Canvas& canvas, std::int64_t index, std::int64_t frameCount,
                       const ClipTexts& texts, const std::optional<GameplayPicture>& picture)
{
    const double t = frameCount > 1 ? double(index) / double(frameCount - 1) : 0.0;
    canvas.fill({0.05, 0.08, 0.14, 1});
    const double punch = std::exp(-14.0 * std::abs(t - 0.35));
    const double shakeX = std::sin(90.0 * t) * 16.0 * punch;
    const double shakeY = std::cos(74.0 * t) * 12.0 * punch;
    if (picture) {
        drawGameplayPicture(canvas, *picture, t, shakeX, shakeY);
    } else {
        drawStandByBoard(canvas, t, shakeX, shakeY);
    }
    drawOverlay(canvas, t, texts);
}

} // namespace

fs::path defaultClipsDirectory()
{
    const fs::path folder = clipsFolder();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

std::int64_t frameCountFor(double durationSeconds, std::int64_t fps)
{
    const double frames = std::trunc(durationSeconds * double(fps));
    return frames > double(minimumFrameCount) ? static_cast<std::int64_t>(frames)
                                              : minimumFrameCount;
}

void drawClipFrame(draw::Canvas& canvas, std::int64_t index, std::int64_t frameCount,
                   const ClipTexts& texts,
                   const std::optional<platform::image::RGBA8Image>& sourceGameplayImage)
{
    drawPreparedFrame(canvas, index, frameCount, texts, preparedPicture(sourceGameplayImage));
}

TeskViralClipReceiptV1030
exportVerticalViralClip(const std::string& gameTitle, const std::string& highlightHeadline,
                        const std::string& statBadge,
                        const std::optional<platform::image::RGBA8Image>& sourceGameplayImage,
                        const std::optional<fs::path>& outputURL, double durationSeconds,
                        std::int64_t fps, const ExportProgress& progress)
{
    if (fps < 1 || fps > 1000 || !std::isfinite(durationSeconds * double(fps)) ||
        std::abs(durationSeconds * double(fps)) >
            double(std::numeric_limits<std::int32_t>::max())) {
        throw std::invalid_argument("the clip needs 1 to 1000 fps and a finite duration");
    }
    const std::int64_t frameCount = frameCountFor(durationSeconds, fps);
    if (!platform::media::MovieWriter::canEncodeH264()) {
        throw ClipperError(ClipperError::Code::cannotAttachInput);
    }

    const Destination destination = destinationFor(gameTitle, outputURL);
    // The movie grows in a temporary beside its destination and takes the destination's name
    // only when complete, so that no reader ever sees half a movie there and a failed export
    // leaves nothing, and the file it would replace as it was.
    platform::AtomicFileInProgress movie(destination.path);
    {
        const int rate = static_cast<int>(fps);
        platform::media::MovieWriter writer(
            movie.path(),
            platform::media::VideoSettings{.width = clipWidth,
                                           .height = clipHeight,
                                           .framesPerSecond = rate,
                                           .averageBitRate = averageBitRate,
                                           .maximumKeyFrameInterval = rate,
                                           .profile = platform::media::VideoProfile::high,
                                           .pace = platform::media::EncoderPace::offline,
                                           .threadCount = 0},
            std::nullopt);
        draw::Canvas canvas(clipWidth, clipHeight);
        const ClipTexts texts{gameTitle, highlightHeadline, statBadge};
        const std::optional<GameplayPicture> picture = preparedPicture(sourceGameplayImage);
        for (std::int64_t index = 0; index < frameCount; ++index) {
            drawPreparedFrame(canvas, index, frameCount, texts, picture);
            writer.appendVideoFrame(
                platform::media::FramePixels{.bytes = canvas.pixels(),
                                             .width = clipWidth,
                                             .height = clipHeight,
                                             .bytesPerRow = canvas.bytesPerRow(),
                                             .layout = platform::media::PixelLayout::bgra},
                index);
            if (progress) {
                progress(index + 1, frameCount);
            }
        }
        writer.finish();
    }
    fs::path written = destination.path;
    if (destination.replacesFile) {
        movie.replaceTarget();
    } else {
        written = movie.publishUnderFreeName(destination.path, ClipFileNames::largestNumber);
    }

    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(written, sizeError);
    if (sizeError) {
        throw fs::filesystem_error("cannot read the clip's size", written, sizeError);
    }
    return TeskViralClipReceiptV1030{
        .outputPath = written.string(),
        .width = clipWidth,
        .height = clipHeight,
        .frameCount = frameCount,
        .durationSeconds = double(frameCount) / double(fps),
        .fileSizeBytes = static_cast<std::int64_t>(size),
        .gameTitle = gameTitle,
        .highlightHeadline = highlightHeadline,
    };
}

} // namespace TeskViralAutoClipper9x16V1030
