#pragma once

// The vertical 9:16 highlight clip: a 1080 × 1920 H.264 movie without sound in which a gameplay
// picture (or a stand-by board) punches in with a shake under a title band, a headline, a stat
// badge and a progress bar. Also the clips folder where clips and screen recordings are saved.

#include "TallowickCreatorStudio/CreatorStudio/TeskViralClipReceiptV1030.h"

#include "platform/draw/Canvas.h"
#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace TeskViralAutoClipper9x16V1030 {

inline constexpr std::uint32_t clipWidth = 1080;
inline constexpr std::uint32_t clipHeight = 1920;

// "TallowickClips" in the user's videos folder (platform::Folders::movies()), created with its
// parents on each call; a failure to create it is ignored.
std::filesystem::path defaultClipsDirectory();

// Renders and writes the clip, blocking until the movie is complete; never call it on the main
// thread. frameCount = max(trunc(durationSeconds × fps), 30). Without outputURL the movie goes
// to a name of its own in the clips folder ("<title>_Highlight_<seconds>.mp4", "-2" and so on
// when taken, the name taken only by the finished movie). The movie is written in a temporary
// beside its destination and given the destination's name when complete, so a failed or killed
// export leaves no file under that name and an existing file is replaced only by a finished
// movie; the temporaries that killed exports leave in the clips folder are removed by the
// start-up clean-up of that folder (WindowScreenRecorder::saveKilledRecordings).
// Throws ClipperError, platform::media::MediaError or
// std::filesystem::filesystem_error. fps must be 1 to 1000 and durationSeconds × fps finite;
// other values throw std::invalid_argument. `progress`, when given, is called on the caller's
// thread after each frame is encoded, with the frames written so far and the frame count.
using ExportProgress = std::function<void(std::int64_t framesWritten, std::int64_t frameCount)>;
TeskViralClipReceiptV1030
exportVerticalViralClip(const std::string& gameTitle, const std::string& highlightHeadline,
                        const std::string& statBadge,
                        const std::optional<platform::image::RGBA8Image>& sourceGameplayImage,
                        const std::optional<std::filesystem::path>& outputURL,
                        double durationSeconds, std::int64_t fps,
                        const ExportProgress& progress = {});

// The number of frames an export of this length writes.
std::int64_t frameCountFor(double durationSeconds, std::int64_t fps);

struct ClipTexts {
    std::string gameTitle;
    std::string highlightHeadline;
    std::string statBadge;
};

// Draws frame `index` of `frameCount` into a 1080 × 1920 canvas. A caption too long for the
// frame (64 pixels kept free on the right as on the left) is drawn smaller, down to 0.6 of its
// size, and beyond that shortened after a whole word with an ellipsis.
void drawClipFrame(platform::draw::Canvas& canvas, std::int64_t index, std::int64_t frameCount,
                   const ClipTexts& texts,
                   const std::optional<platform::image::RGBA8Image>& sourceGameplayImage);

} // namespace TeskViralAutoClipper9x16V1030
