#include "app/entry/CreatorOverlay.h"

#include "TallowickCreatorStudio/CreatorStudio/DesktopFileRevealer.h"
#include "TallowickCreatorStudio/CreatorStudio/FacecamCreatorCameraFeed.h"
#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"
#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"
#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"
#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"

#include "engine/render/VollaryMetal4Renderer.h"

#include "platform/core/MainActor.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/media/MovieWriter.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Overlay = TeskCreatorStudioOverlayModifierV1045;

// How long the clip export waits for the window's next frame, a few of a slow machine's frames;
// without one the clip shows its stand-by board.
constexpr std::chrono::milliseconds clipPictureWait{5000};

// The renderer's taps on the window's frames: the finished frames for the recorder (as its
// frame source), and the scene before the HUD and the creator's own controls are drawn over it
// for the clip export, which asks for the next such frame from its own worker: the picture
// comes from a frame drawn anyway, so the main thread renders nothing extra for it. The
// swapchain's frames stay in its blue, green, red, alpha order for the recorder: the movie
// writer's scaler turns them into the movie's colours in the one pass it makes anyway.
class WindowFrames final : public WindowScreenRecorder::FrameSource,
                           public std::enable_shared_from_this<WindowFrames> {
public:
    explicit WindowFrames(std::weak_ptr<VollaryUniversalSessionHost> host)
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

    // Main thread.
    void setSink(Sink sink) override
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->sink = std::move(sink);
        }
        listenWhileWanted();
    }

    // Any thread but the main one, which draws the frame waited for: the game's picture in the
    // next frame the window shows, opaque and without the 2D layer, or none when none comes
    // within `limit`.
    std::optional<platform::image::RGBA8Image> nextFrame(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_shared->mutex);
        ++m_shared->waitingRequests;
        const std::uint64_t framesBefore = m_shared->framesTaken;
        lock.unlock();
        postListenWhileWanted();
        lock.lock();
        const bool arrived = m_shared->arrived.wait_for(
            lock, limit, [&] { return m_shared->framesTaken != framesBefore; });
        --m_shared->waitingRequests;
        std::optional<platform::image::RGBA8Image> frame;
        if (arrived) {
            frame = m_shared->frame;
        }
        const bool stillWanted = m_shared->sink || m_shared->waitingRequests > 0;
        lock.unlock();
        if (!stillWanted) {
            postListenWhileWanted();
        }
        return frame;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable arrived;
        Sink sink;
        int waitingRequests = 0;
        std::uint64_t framesTaken = 0;
        std::optional<platform::image::RGBA8Image> frame;
    };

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

    static platform::image::RGBA8Image opaqueRGBA(const platform::media::FramePixels& pixels)
    {
        platform::image::RGBA8Image image{
            pixels.width, pixels.height,
            std::vector<std::uint8_t>(std::size_t{pixels.width} * pixels.height * 4)};
        const bool swapped = pixels.layout == platform::media::PixelLayout::bgra;
        for (std::uint32_t row = 0; row < pixels.height; ++row) {
            const std::uint8_t* source =
                pixels.bytes.data() + std::size_t{row} * pixels.bytesPerRow;
            std::uint8_t* target = image.pixels.data() + std::size_t{row} * pixels.width * 4;
            for (std::uint32_t column = 0; column < pixels.width; ++column) {
                target[column * 4 + 0] = source[column * 4 + (swapped ? 2 : 0)];
                target[column * 4 + 1] = source[column * 4 + 1];
                target[column * 4 + 2] = source[column * 4 + (swapped ? 0 : 2)];
                target[column * 4 + 3] = 255;
            }
        }
        return image;
    }

    // On the window tap's thread.
    static void deliverToSink(Shared& shared, const platform::media::FramePixels& pixels)
    {
        Sink sink;
        {
            const std::lock_guard lock(shared.mutex);
            sink = shared.sink;
        }
        if (sink) {
            sink(pixels);
        }
    }

    // On the scene tap's thread.
    static void deliverToRequests(Shared& shared, const platform::media::FramePixels& pixels)
    {
        bool requested = false;
        {
            const std::lock_guard lock(shared.mutex);
            requested = shared.waitingRequests > 0;
        }
        if (requested && pixels.isWellFormed()) {
            platform::image::RGBA8Image frame = opaqueRGBA(pixels);
            const std::lock_guard lock(shared.mutex);
            shared.frame = std::move(frame);
            ++shared.framesTaken;
            shared.arrived.notify_all();
        }
    }

    void postListenWhileWanted()
    {
        platform::MainActor::shared().post([weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock()) {
                self->listenWhileWanted();
            }
        });
    }

    using Delivery = void (*)(Shared&, const platform::media::FramePixels&);

    static VollaryMetal4Renderer::WindowFrameListener listenerFor(std::shared_ptr<Shared> shared,
                                                                  Delivery delivery)
    {
        return [shared = std::move(shared),
                delivery](const VollaryMetal4Renderer::WindowFrame& frame) {
            if (const auto layout = layoutOf(frame.pixelFormat)) {
                delivery(*shared, platform::media::FramePixels{.bytes = frame.bytes,
                                                               .width = frame.width,
                                                               .height = frame.height,
                                                               .bytesPerRow = frame.bytesPerRow,
                                                               .layout = *layout});
            }
        };
    }

    // Main thread: each tap runs while the recorder or a request wants its frames, and copies
    // nothing otherwise.
    void listenWhileWanted()
    {
        const auto renderer = this->renderer();
        if (renderer == nullptr) {
            return;
        }
        bool recorderWants = false;
        bool requestsWant = false;
        {
            const std::lock_guard lock(m_shared->mutex);
            recorderWants = static_cast<bool>(m_shared->sink);
            requestsWant = m_shared->waitingRequests > 0;
        }
        renderer->setWindowFrameListener(recorderWants ? listenerFor(m_shared, deliverToSink)
                                                       : nullptr);
        renderer->setSceneFrameListener(requestsWant ? listenerFor(m_shared, deliverToRequests)
                                                     : nullptr);
    }

    std::shared_ptr<VollaryMetal4Renderer> renderer() const
    {
        const auto host = m_host.lock();
        return host != nullptr ? host->renderer() : nullptr;
    }

    const std::weak_ptr<VollaryUniversalSessionHost> m_host;
    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// Spanish, Hindi and Brazilian Portuguese; English is the overlay's own.
const std::array<CreatorOverlayTexts, 3> translatedTexts{{
    {
        .savedClipToast = "¡Clip viral 9:16 guardado!",
        .clipExportFailedToast = "No se pudo exportar el clip",
        .clipExportStatus = "Creando el clip 9:16… {} %",
        .clipTitle = "",
    },
    {
        .savedClipToast = "9:16 वायरल क्लिप सहेजी गई!",
        .clipExportFailedToast = "क्लिप निर्यात नहीं हो सकी",
        .clipExportStatus = "9:16 क्लिप बन रही है… {}%",
        .clipTitle = "",
    },
    {
        .savedClipToast = "Clipe viral 9:16 salvo!",
        .clipExportFailedToast = "Não foi possível exportar o clipe",
        .clipExportStatus = "Criando o clipe 9:16… {}%",
        .clipTitle = "",
    },
}};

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
CreatorOverlay::make(const std::shared_ptr<VollaryUniversalSessionHost>& host)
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

    const auto windowFrames =
        std::make_shared<WindowFrames>(std::weak_ptr<VollaryUniversalSessionHost>(host));
    Overlay::Services services;
    services.makeController = [&actor, overlayHolder, gameAudio = std::move(gameAudio),
                               windowFrames] {
        TeskCreatorStudioControllerV1045::Services studio;
        studio.cameraFeed =
            std::make_shared<FacecamCreatorCameraFeed>(TeskCreatorCameraFeedV1045::create());
        auto recorder = std::make_shared<WindowScreenRecorder>(
            gameAudio, WindowScreenRecorder::Options{
                           .settings = {}, .workingFolder = {}, .frameSource = windowFrames});
        // What a run killed mid-recording or mid-export left in the clips folder is seen to
        // once, at this start, on the queue the recorder saves its movies on: a killed take
        // becomes a movie, a half-written clip goes.
        recorder->cleanUpWorkingFolder();
        studio.screenRecorder = std::move(recorder);
        studio.fileRevealer = std::make_shared<DesktopFileRevealer>();
        studio.microphoneConsent = std::make_shared<RememberedMicrophoneConsent>(
            promptIn(overlayHolder, microphoneQuestion));
        return TeskCreatorStudioControllerV1045::make(std::move(studio), actor);
    };
    // The clip shows the game as the window shows it when the clip is asked for.
    services.latestRenderedFrame = [windowFrames] {
        return windowFrames->nextFrame(clipPictureWait);
    };
    services.texts = [weakHost = std::weak_ptr<VollaryUniversalSessionHost>(host)] {
        const auto host = weakHost.lock();
        return host != nullptr ? texts(host->language.get(), host->world()->gameDisplayTitle())
                               : CreatorOverlayTexts{};
    };
    auto overlay = Overlay::make(std::move(services), actor);
    *overlayHolder = overlay;
    return overlay;
}

CreatorOverlayTexts CreatorOverlay::texts(VollaryLanguage language,
                                          const std::map<VollaryLanguage, std::string>& titles)
{
    CreatorOverlayTexts texts;
    if (language != VollaryLanguage::english) {
        texts = translatedTexts[static_cast<std::size_t>(VollaryLanguage::Case(language)) - 1];
    }
    auto title = titles.find(language);
    if (title == titles.end()) {
        title = titles.find(VollaryLanguage::english);
    }
    if (title != titles.end()) {
        texts.clipTitle = title->second;
    }
    return texts;
}
