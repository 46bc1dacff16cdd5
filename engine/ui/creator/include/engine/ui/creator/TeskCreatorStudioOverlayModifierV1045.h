#pragma once

// The creator overlay over the whole scene: the facecam card (picture or placeholder in one of
// three shapes, a border that shows recording and the microphone, a strip of four controls,
// dragged and pinched within fixed bounds), the control pill at the left edge with the studio's
// status line under it (the progress of a clip export while one runs), the toast of the last
// clip export, and the consent prompt the studio asks through before it captures. One clip is
// made at a time: a tap of the clip button while one is being made starts nothing. Everything
// lasting lives in the studio controller; the overlay keeps the two gesture states, the toast, the
// open prompt and the fade of the pill's buttons, and lives as long as the shell, not as long as
// one built view. Main actor only.
//
// The pill's buttons fade in and out when the expand button shows or hides them: the overlay
// reports a change on every frame of the fade, so that whoever draws it rebuilds it.

#include "TallowickCreatorStudio/CreatorStudio/TeskCreatorStudioControllerV1045.h"
#include "TallowickCreatorStudio/CreatorStudio/TeskViralClipReceiptV1030.h"

#include "platform/core/Clock.h"
#include "platform/core/MainActor.h"
#include "platform/core/Published.h"
#include "platform/core/WorkerQueue.h"
#include "platform/image/RGBA8Image.h"
#include "platform/ui/Fade.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the card stands in the overlay and how large its picture is, in points.
struct FacecamCardPlacement {
    platform::ui::Point center;
    platform::ui::Size size;
};

// The overlay's own words, in the player's language; English unless the application gives
// others.
struct CreatorOverlayTexts {
    std::string savedClipToast = "Saved 9:16 Viral Clip!";
    std::string clipExportFailedToast = "Clip export failed";
    // Under the pill while a clip is made; "{}" stands for the share done, in whole percent.
    std::string clipExportStatus = "Making the 9:16 clip… {}%";
    // The title the clip shows and is named after; empty for the game title the overlay is
    // given.
    std::string clipTitle;
};

struct CreatorClipRequest {
    std::string gameTitle;
    std::string highlightHeadline;
    std::string statBadge;
    std::optional<platform::image::RGBA8Image> sourceGameplayImage;
};

class TeskCreatorStudioOverlayModifierV1045
    : public platform::ObservableObject,
      public std::enable_shared_from_this<TeskCreatorStudioOverlayModifierV1045> {
    struct ConstructionToken {};

public:
    // Called by an export on its worker thread with the share of the clip written, 0 to 1.
    using ClipProgress = std::function<void(double fraction)>;
    // Runs on a worker thread and blocks until the clip is written; none when it failed.
    using ClipExporter = std::function<std::optional<TeskViralClipReceiptV1030>(
        const CreatorClipRequest&, const ClipProgress&)>;

    struct Services {
        // Run once, when the overlay is first laid out.
        std::function<std::shared_ptr<TeskCreatorStudioControllerV1045>()> makeController;
        // The vertical clip export by default.
        ClipExporter exportClip;
        // The latest frame the window showed, handed to the clip export as its picture. Asked
        // for on the export's worker, never on the main thread, which it may wait for.
        std::function<std::optional<platform::image::RGBA8Image>()> latestRenderedFrame;
        // What fades are timed by.
        const platform::Clock* clock = &platform::SteadyClock::shared();
        // The overlay's words as they are to be shown now, asked at each tap of the clip
        // button; English without it.
        std::function<CreatorOverlayTexts()> texts;
    };

    static constexpr double circleCardSide = 148;
    static constexpr platform::ui::Size cardSize{176, 132};
    static constexpr double scaleStep = 0.18;
    static constexpr double dragMinimumDistance = 10;
    // The strip hangs this far below the picture's bottom edge.
    static constexpr double stripDrop = 12;
    // One wheel line of Ctrl + wheel over the card magnifies it by this factor.
    static constexpr double pinchPerWheelLine = 1.1;
    // A pinch made of wheel events ends once none came for this long.
    static constexpr std::chrono::milliseconds pinchIdleEnd{250};
    static constexpr std::chrono::seconds toastLifetime{3};
    static constexpr double clipDurationSeconds = 3.0;
    static constexpr std::int64_t clipFramesPerSecond = 30;
    // While a fade runs the overlay asks to be redrawn this often.
    static constexpr std::chrono::microseconds fadeFrameInterval{16'667};

    static constexpr platform::ui::Color cyan =
        platform::ui::Color::srgb(100 / 255.0, 210 / 255.0, 1);
    static constexpr platform::ui::Color blue =
        platform::ui::Color::srgb(10 / 255.0, 132 / 255.0, 1);
    static constexpr platform::ui::Color red = platform::ui::Color::srgb(1, 69 / 255.0, 58 / 255.0);
    // The ultra-thin material as a translucent fill: the view layer draws no backdrop blur.
    static constexpr platform::ui::Color ultraThinMaterial =
        platform::ui::Color::srgb(0.16, 0.16, 0.18, 0.55);

    static std::shared_ptr<TeskCreatorStudioOverlayModifierV1045> make(Services services,
                                                                       platform::MainActor& actor);
    TeskCreatorStudioOverlayModifierV1045(ConstructionToken, Services services,
                                          platform::MainActor& actor);
    // Waits for the clip exports still running.
    ~TeskCreatorStudioOverlayModifierV1045() override;

    // The wrapped scene with the overlay over it. The texts are the game's English title, the
    // HUD's banner headline and its left status headline.
    platform::ui::View body(platform::ui::View content, std::string gameTitle,
                            std::string highlightHeadline, std::string statBadge);

    // The wheel over the overlay. With Control held over the card it pinches the card and is
    // taken (true); anything else is left to the scene below.
    bool scrollWheel(platform::ui::Point location, double lines, bool isControlHeld,
                     platform::Instant time);

    // Shows `question` with an allow and a deny button until one is pressed, which answers
    // it. A prompt asked while one is open waits behind it.
    void askConsent(std::string question, std::function<void(bool granted)> answer);

    // Algorithm of the card's size and place for the committed and in-progress gestures.
    static FacecamCardPlacement placeCard(platform::ui::Size area, double committedScale,
                                          glm::dvec2 committedOffset, TeskFacecamShapeV1045 shape,
                                          double pinchScale, platform::ui::Size dragDelta);

    // None before the first layout.
    const std::shared_ptr<TeskCreatorStudioControllerV1045>& studio() const { return m_studio; }
    const std::optional<std::string>& clipToast() const { return m_clipToast; }
    // The share of the clip being made that is written, 0 to 1; none while no export runs.
    const std::optional<double>& clipExportProgress() const { return m_clipExportProgress; }
    platform::ui::Size dragDelta() const { return m_dragDelta; }
    double pinchScale() const { return m_pinchScale; }
    bool isShowingConsentPrompt() const { return !m_consentPrompts.empty(); }

private:
    struct ConsentPrompt {
        std::string question;
        std::function<void(bool granted)> answer;
    };
    struct Texts {
        std::string gameTitle;
        std::string highlightHeadline;
        std::string statBadge;
    };

    TeskCreatorStudioControllerV1045& installStudio();
    platform::ui::View overlay(const platform::ui::View& content, platform::ui::Size area);
    platform::ui::View facecamCard(platform::ui::Size area);
    platform::ui::View facecamVisual(double width, double height) const;
    platform::ui::Shape facecamClipShape() const;
    platform::ui::View controlStrip();
    platform::ui::View creatorControlPill();
    std::vector<platform::ui::View> pillGroup();
    bool isPillGroupShown() const;
    void togglePill();
    void redrawDuringFade(std::int64_t framesLeft);
    platform::ui::View pillColumn();
    platform::ui::View consentPanel();
    void dragChanged(platform::ui::Size translation);
    void dragEnded(platform::ui::Size translation);
    void endPinch();
    void startClipExport();
    void showClipProgress(double fraction);
    void finishClipExport(std::string toast);
    platform::ui::View statusRow();
    void answerConsent(bool granted);
    void changed();
    template <class Job> std::function<void()> weakly(Job job);

    Services m_services;
    platform::MainActor& m_actor;
    Texts m_texts;
    std::shared_ptr<TeskCreatorStudioControllerV1045> m_studio;
    platform::Subscription m_studioChanges;
    platform::ui::Size m_area;
    platform::ui::Size m_dragDelta;
    double m_pinchScale = 1.0;
    std::optional<platform::Cancellation> m_pinchEnd;
    std::optional<platform::ui::Fade> m_pillGroupFade;
    std::optional<platform::Cancellation> m_fadeFrame;
    std::optional<std::string> m_clipToast;
    std::optional<double> m_clipExportProgress;
    std::vector<ConsentPrompt> m_consentPrompts;
    // Clip exports, one after another off the main thread; the ones asked for still run when the
    // overlay goes, which waits for them.
    platform::WorkerQueue m_exports{"clip export", platform::PendingJobsOnStop::run};
};
