#include "app/entry/BrimmochCreatorOverlay.h"

#include "TallowickCreatorStudio/CreatorStudio/DesktopFileRevealer.h"
#include "TallowickCreatorStudio/CreatorStudio/FacecamCreatorCameraFeed.h"
#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"
#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"
#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"
#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/ui/shell/VollaryWindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/media/MovieWriter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Overlay = TeskCreatorStudioOverlayModifierV1045;

// The renderer's tap on the window's finished frames, as the recorder's frame source. The
// swapchain's frames stay in its blue, green, red, alpha order: the movie writer's scaler
// turns them into the movie's colours in the one pass it makes anyway.
class RendererFrameSource final : public WindowScreenRecorder::FrameSource {
public:
    explicit RendererFrameSource(std::weak_ptr<VollaryUniversalSessionHost> host)
        : m_host(std::move(host))
    {
    }

    Size frameSize() const override
    {
        const auto renderer = this->renderer();
        if (renderer == nullptr) {
            return {};
        }
        const VollaryMetal4Renderer::DrawableSize size = renderer->lastDrawableSize();
        return {size.width, size.height};
    }

    void setSink(Sink sink) override
    {
        const auto renderer = this->renderer();
        if (renderer == nullptr) {
            return;
        }
        if (!sink) {
            renderer->setWindowFrameListener({});
            return;
        }
        renderer->setWindowFrameListener(
            [sink = std::move(sink)](const VollaryMetal4Renderer::WindowFrame& frame) {
                if (const auto layout = layoutOf(frame.pixelFormat)) {
                    sink(platform::media::FramePixels{.bytes = frame.bytes,
                                                      .width = frame.width,
                                                      .height = frame.height,
                                                      .bytesPerRow = frame.bytesPerRow,
                                                      .layout = *layout});
                }
            });
    }

private:
    static std::optional<platform::media::PixelLayout> layoutOf(platform::gpu::PixelFormat format)
    {
        switch (format) {
        case platform::gpu::PixelFormat::bgra8Unorm:
            return platform::media::PixelLayout::bgra;
        case platform::gpu::PixelFormat::rgba8Unorm:
            return platform::media::PixelLayout::rgba;
        default:
            return std::nullopt;
        }
    }

    std::shared_ptr<VollaryMetal4Renderer> renderer() const
    {
        const auto host = m_host.lock();
        return host != nullptr ? host->renderer() : nullptr;
    }

    const std::weak_ptr<VollaryUniversalSessionHost> m_host;
};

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
    // The game's sound is the cue synthesiser's mix (whose engine also hears the microphone)
    // with the music's. The music makes its engine on its first real start, so the engines are
    // asked for at each recording's start, on the main thread like the music's requests.
    WindowScreenRecorder::GameAudio gameAudio = [cues = host->synthesizer().synthEngine()] {
        std::vector engines{cues};
        engines.push_back(TeskSoundTesk4AdaptiveMusicEngineV950::shared().audioEngine());
        return engines;
    };

    Overlay::Services services;
    services.makeController = [&actor, overlayHolder, gameAudio = std::move(gameAudio),
                               weakHost = std::weak_ptr<VollaryUniversalSessionHost>(host)] {
        TeskCreatorStudioControllerV1045::Services studio;
        studio.cameraFeed =
            std::make_shared<FacecamCreatorCameraFeed>(TeskCreatorCameraFeedV1045::create());
        studio.screenRecorder = std::make_shared<WindowScreenRecorder>(
            gameAudio, WindowScreenRecorder::Options{
                           .settings = {},
                           .workingFolder = {},
                           .frameSource = std::make_shared<RendererFrameSource>(weakHost)});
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
