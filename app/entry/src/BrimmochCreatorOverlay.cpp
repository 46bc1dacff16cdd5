#include "app/entry/BrimmochCreatorOverlay.h"

#include "TallowickCreatorStudio/CreatorStudio/DesktopFileRevealer.h"
#include "TallowickCreatorStudio/CreatorStudio/FacecamCreatorCameraFeed.h"
#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"
#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"
#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/ui/shell/VollaryWindowGroup.h"

#include "platform/core/MainActor.h"

#include <functional>
#include <string>

namespace {

using Overlay = TeskCreatorStudioOverlayModifierV1045;

// A consent prompt shown in the overlay; refused when the overlay is gone.
std::function<void(std::function<void(bool)>)>
promptIn(const std::shared_ptr<std::weak_ptr<Overlay>>& overlay, std::string question)
{
    return [overlay, question = std::move(question)](std::function<void(bool)> answer) {
        if (const auto shown = overlay->lock()) {
            shown->askConsent(question, std::move(answer));
        } else {
            answer(false);
        }
    };
}

} // namespace

std::shared_ptr<Overlay>
BrimmochCreatorOverlay::make(const std::shared_ptr<VollaryUniversalSessionHost>& host)
{
    platform::MainActor& actor = platform::MainActor::shared();
    const auto overlayHolder = std::make_shared<std::weak_ptr<Overlay>>();
    InAppCameraAuthorization::shared()->setPrompt(promptIn(overlayHolder, cameraQuestion));
    // The game's sound is the cue synthesiser's mix.
    std::shared_ptr<platform::audio::AudioEngine> gameAudio = host->synthesizer().synthEngine();

    Overlay::Services services;
    services.makeController = [&actor, overlayHolder, gameAudio = std::move(gameAudio)] {
        TeskCreatorStudioControllerV1045::Services studio;
        studio.cameraFeed =
            std::make_shared<FacecamCreatorCameraFeed>(TeskCreatorCameraFeedV1045::create());
        // FIXME: The renderer hands no finished window frames to the recorder yet, so a
        // recording holds the game's sound over a still picture.
        studio.screenRecorder =
            std::make_shared<WindowScreenRecorder>(gameAudio, WindowScreenRecorder::Options{});
        studio.fileRevealer = std::make_shared<DesktopFileRevealer>();
        studio.microphoneConsent = std::make_shared<RememberedMicrophoneConsent>(
            promptIn(overlayHolder, microphoneQuestion));
        return TeskCreatorStudioControllerV1045::make(std::move(studio), actor);
    };
    // The clip shows the game: the current frame, rendered at the window's first size when the
    // clip is asked for.
    services.latestRenderedFrame = [weakHost = std::weak_ptr<VollaryUniversalSessionHost>(
                                        host)]() -> std::optional<platform::image::RGBA8Image> {
        const auto host = weakHost.lock();
        if (host == nullptr || host->renderer() == nullptr) {
            return std::nullopt;
        }
        return host->renderer()
            ->renderOffscreenRetinaFrame(VollaryWindowGroup::initialWidth,
                                         VollaryWindowGroup::initialHeight)
            .image;
    };
    auto overlay = Overlay::make(std::move(services), actor);
    *overlayHolder = overlay;
    return overlay;
}
