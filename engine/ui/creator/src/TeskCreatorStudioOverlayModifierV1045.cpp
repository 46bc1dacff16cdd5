/*
 * Builds the creator overlay as a depth stack over the scene and routes its gestures and buttons
 * into the studio controller, which holds the lasting settings. The overlay itself keeps only the
 * in-flight drag and pinch, the toast, the consent queue and the pill fade. body stores the texts
 * and returns a geometry reader that rebuilds every layer at each layout, creating the controller
 * on the first one. Drags and Control-wheel pinches are drawn through placeCard as uncommitted
 * deltas and are folded into the controller's offset and scale when they end. Clip exports run on
 * a serial worker and post throttled progress, then a toast, back through the main actor; timers,
 * posted work and button actions hold only a weak reference to the overlay.
 */
#include "engine/ui/creator/TeskCreatorStudioOverlayModifierV1045.h"

#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <utility>

using namespace platform::ui;

namespace {

// The card's border while not recording and while microphone activity is at or below 0.35.
constexpr Color whiteFaded = Colors::white.opacity(0.45);
// The clip button while a clip is being made, which it cannot start again.
constexpr double busyClipButtonOpacity = 0.45;
// The status line's progress moves in steps of this many percent, so that a slow machine does
// not lay the overlay out again for every frame of the clip.
constexpr int progressStepPercent = 5;
// Where the pill's buttons start when they fade in.
constexpr double fadeInFirstOpacity = 0.6;
// The gap between the words of the strip's mode label, as a share of the font size: the
// heavy face's own space is about a pixel wide at this size.
constexpr double stripWordGapShare = 0.3;

// A label whose words are set apart by a readable gap; each word is a text of its own.
View spacedWords(const std::string& words, const Font& font, Color color)
{
    std::vector<View> parts;
    std::size_t start = 0;
    // Splits on single spaces and skips empty pieces, so doubled spaces add no extra gap. "BG CUT"
    // gives "BG" (end 2), then "CUT" (end clamped to 6), then start 7 ends the loop. An empty
    // string yields an empty stack.
    while (start <= words.size()) {
        const std::size_t end = std::min(words.find(' ', start), words.size());
        if (end > start) {
            parts.push_back(
                text(words.substr(start, end - start), font, color, TextFit::naturalWidth));
        }
        start = end + 1;
    }
    // The gap follows the font: at 9 points it is 2.7 points.
    return horizontalStack(VerticalAlignment::center, font.size * stripWordGapShare,
                           std::move(parts));
}
// Drawn top to bottom behind the placeholder icon, except when the card is fully transparent.
constexpr LinearGradient placeholderGradient{Color::srgb(0.08, 0.14, 0.24),
                                             Color::srgb(0.04, 0.07, 0.13), UnitPoint{0.5, 0},
                                             UnitPoint{0.5, 1}};

// The default exporter that make installs. It turns the clipper's written-of-total frame count
// into a fraction: 45 of 90 gives 0.5. The total is floored at 1, so a zero frame count cannot
// divide by zero. Any std::exception becomes an empty result. The progress reference stays valid
// because the clipper runs to completion inside this call.
std::optional<TeskViralClipReceiptV1030>
exportVerticalClip(const CreatorClipRequest& request,
                   const TeskCreatorStudioOverlayModifierV1045::ClipProgress& progress)
{
    try {
        return TeskViralAutoClipper9x16V1030::exportVerticalViralClip(
            request.gameTitle, request.highlightHeadline, request.statBadge,
            request.sourceGameplayImage, std::nullopt,
            TeskCreatorStudioOverlayModifierV1045::clipDurationSeconds,
            TeskCreatorStudioOverlayModifierV1045::clipFramesPerSecond,
            [&progress](std::int64_t written, std::int64_t frameCount) {
                // With no progress callback, frame reports are dropped.
                if (progress) {
                    progress(double(written) / double(std::max<std::int64_t>(frameCount, 1)));
                }
            });
    } catch (const std::exception&) {
        // The toast says that it failed; the reason is not shown.
        return std::nullopt;
    }
}

// The case after `value` in the list of all cases, the last wrapping to the first.
template <class Value, std::size_t count>
Value nextCase(Value value, const std::array<Value, count>& allCases)
{
    // A value missing from the list also maps to the first case. With three cases, the second
    // gives the third and the third gives the first.
    const auto found = std::find(allCases.begin(), allCases.end(), value);
    return found == allCases.end() || found + 1 == allCases.end() ? allCases.front() : *(found + 1);
}

// The font shared by the pill's labels and symbols.
Font boldEleven()
{
    return Font::system(11, FontWeight::bold);
}

// Shifts a view's centre by `shift` inside an area of `area`, the view free to reach past its
// edges: the padding on one side is twice the shift.
View centredAt(const View& view, Size area, Point shift)
{
    // Padding twice the shift on one side moves the centre by the shift. In an 800 by 600 area, a
    // shift of (100, -50) pads 200 on the leading side and 100 at the bottom, so the view sits 100
    // right and 50 up.
    const EdgeInsets insets{.top = std::max(2 * shift.y, 0.0),
                            .leading = std::max(2 * shift.x, 0.0),
                            .bottom = std::max(-2 * shift.y, 0.0),
                            .trailing = std::max(-2 * shift.x, 0.0)};
    return view.padding(insets).frame(area.width, area.height);
}

} // namespace

// exportClip is filled only when the caller left it empty. The private token forces construction
// through here, so the overlay is always owned by a shared_ptr, which shared_from_this in body and
// weak_from_this in the callbacks require.
std::shared_ptr<TeskCreatorStudioOverlayModifierV1045>
TeskCreatorStudioOverlayModifierV1045::make(Services services, platform::MainActor& actor)
{
    if (!services.exportClip) {
        services.exportClip = exportVerticalClip;
    }
    return std::make_shared<TeskCreatorStudioOverlayModifierV1045>(ConstructionToken{},
                                                                   std::move(services), actor);
}

// Does no work: the controller is created lazily in installStudio at the first layout.
TeskCreatorStudioOverlayModifierV1045::TeskCreatorStudioOverlayModifierV1045(
    ConstructionToken, Services services, platform::MainActor& actor)
    : m_services(std::move(services))
    , m_actor(actor)
{
}

// Both timers are cancelled so no posted job outlives the overlay. stop then waits for queued
// exports; by now weak_from_this has expired, so their final posts to the main actor do nothing.
TeskCreatorStudioOverlayModifierV1045::~TeskCreatorStudioOverlayModifierV1045()
{
    if (m_pinchEnd.has_value()) {
        m_pinchEnd->cancel();
    }
    if (m_fadeFrame.has_value()) {
        m_fadeFrame->cancel();
    }
    m_exports.stop();
}

// Wraps a job taking the overlay by reference into a nullary callback that keeps only a weak
// pointer. Once the overlay is gone, the callback does nothing. It needs the overlay to be owned
// by a shared_ptr already.
template <class Job> std::function<void()> TeskCreatorStudioOverlayModifierV1045::weakly(Job job)
{
    return [weakSelf = weak_from_this(), job = std::move(job)] {
        if (const auto self = weakSelf.lock()) {
            job(*self);
        }
    };
}

// Every state change in the overlay funnels through here so that its observers rebuild it.
void TeskCreatorStudioOverlayModifierV1045::changed()
{
    objectWillChange.emit();
}

// Creates the controller only once. Its change signal is re-emitted as the overlay's own, so any
// studio change rebuilds the overlay. The subscription is kept in a member, so it lasts as long as
// the overlay. Methods that dereference m_studio rely on a layout having run this first;
// scrollWheel checks for null instead.
TeskCreatorStudioControllerV1045& TeskCreatorStudioOverlayModifierV1045::installStudio()
{
    if (m_studio == nullptr) {
        m_studio = m_services.makeController();
        m_studioChanges = m_studio->objectWillChange.connect([this] { changed(); });
    }
    return *m_studio;
}

// Pure and static, so drawing, hit testing and commits all compute the same rectangle. The pinch
// multiplies the committed scale and the product is clamped. The drag adds to the committed offset
// and the sum is clamped to the area. The centre is the area's middle plus that offset. In a 1000
// by 800 area with offset (100, 0), a rounded card at scale 1.21, if clampScale leaves it, is
// 212.96 by 159.72 centred at (600, 400).
FacecamCardPlacement TeskCreatorStudioOverlayModifierV1045::placeCard(
    Size area, double committedScale, glm::dvec2 committedOffset, TeskFacecamShapeV1045 shape,
    double pinchScale, Size dragDelta)
{
    const double scale = TeskCreatorStudioControllerV1045::clampScale(committedScale * pinchScale);
    const Size base =
        shape == TeskFacecamShapeV1045::circle ? Size{circleCardSide, circleCardSide} : cardSize;
    const glm::dvec2 offset = TeskCreatorStudioControllerV1045::clampOffset(
        committedOffset + glm::dvec2(dragDelta.width, dragDelta.height),
        glm::dvec2(area.width, area.height));
    return {{area.width / 2 + offset.x, area.height / 2 + offset.y},
            {base.width * scale, base.height * scale}};
}

// The texts are replaced on every call, so recording and clip requests use the latest titles. The
// reader's closure holds a strong reference, so the built view keeps the overlay alive.
View TeskCreatorStudioOverlayModifierV1045::body(View content, std::string gameTitle,
                                                 std::string highlightHeadline,
                                                 std::string statBadge)
{
    m_texts = {std::move(gameTitle), std::move(highlightHeadline), std::move(statBadge)};
    return geometryReader([self = shared_from_this(), content = std::move(content)](Size area) {
        return self->overlay(content, area);
    });
}

// Layers from bottom to top: the scene, the card only while the camera is on, the pill column, and
// the consent panel only while a prompt is queued, so it covers everything. The area is stored for
// the wheel and the end of a drag, which run outside layout.
View TeskCreatorStudioOverlayModifierV1045::overlay(const View& content, Size area)
{
    installStudio();
    m_area = area;
    std::vector<View> layers{content.frame(area.width, area.height)};
    if (m_studio->isCameraEnabled) {
        layers.push_back(facecamCard(area));
    }
    layers.push_back(pillColumn().frame(area.width, area.height));
    if (!m_consentPrompts.empty()) {
        layers.push_back(consentPanel());
    }
    return depthStack(std::move(layers));
}

// freeCutout gets radius 16 and circle a circle. rounded leaves the switch and, like any other
// value, gets radius 20.
Shape TeskCreatorStudioOverlayModifierV1045::facecamClipShape() const
{
    switch (m_studio->frameShape.get()) {
    case TeskFacecamShapeV1045::freeCutout:
        return Shape::roundedRectangle(16);
    case TeskFacecamShapeV1045::circle:
        return Shape::circle();
    case TeskFacecamShapeV1045::rounded:
        break;
    }
    return Shape::roundedRectangle(20);
}

View TeskCreatorStudioOverlayModifierV1045::facecamVisual(double width, double height) const
{
    const TeskCreatorStudioControllerV1045& studio = *m_studio;
    // Fully transparent only in cutout background mode with the free cutout shape: the placeholder
    // gradient and the border are then left out.
    const bool transparent =
        studio.backgroundMode.get() == TeskFacecamBackgroundModeV1045::cutoutNoBackground &&
        studio.frameShape.get() == TeskFacecamShapeV1045::freeCutout;
    // Recording outranks the microphone: red, else cyan above 0.35 activity, else faded white.
    Color border = whiteFaded;
    if (studio.isRecording) {
        border = red;
    } else if (studio.micActivityLevel.get() > 0.35) {
        border = cyan;
    }
    std::vector<View> layers;
    if (const std::shared_ptr<const platform::image::RGBA8Image>& frame =
            studio.latestCameraFrame.get()) {
        // In cutout mode the frame is transparent around the person.
        layers.push_back(image(frame, ContentMode::fill).frame(width, height));
    } else {
        std::vector<View> placeholder;
        if (!transparent) {
            placeholder.push_back(shape(Shape::rectangle(), placeholderGradient));
        }
        // For the 176 by 132 card this is min(91.52, 73.92), so 73.92 points.
        const double iconSize = std::min(0.52 * width, 0.56 * height);
        const bool isCutout =
            studio.backgroundMode.get() == TeskFacecamBackgroundModeV1045::cutoutNoBackground;
        placeholder.push_back(
            verticalStack(HorizontalAlignment::center, 4,
                          {symbol("person.crop.circle.fill", Font::system(iconSize), cyan)
                               .shadow(cyan.opacity(0.6), 8),
                           text(isCutout ? "BG OCCLUDED" : "LIVE CAM",
                                Font::system(9, FontWeight::black, FontDesign::monospaced),
                                Colors::white.opacity(0.9), TextFit::naturalWidth)}));
        layers.push_back(depthStack(std::move(placeholder)).frame(width, height));
    }
    // The clip shape is rebuilt for the border so both follow the current frame shape. The border
    // is 3 points while recording and 2 otherwise.
    View picture = depthStack(std::move(layers)).frame(width, height).clipShape(facecamClipShape());
    if (!transparent) {
        picture = picture.border(facecamClipShape(), border, studio.isRecording ? 3 : 2);
    }
    return picture.shadow(Colors::black.opacity(0.45), 10, 0, 4).tag("facecamPicture");
}

View TeskCreatorStudioOverlayModifierV1045::controlStrip()
{
    const TeskCreatorStudioControllerV1045& studio = *m_studio;
    const TeskFacecamBackgroundModeV1045 mode = studio.backgroundMode.get();
    // Builds a button action that adds the step to the committed scale and clamps the result.
    const auto stepScale = [this](double step) {
        return weakly([step](TeskCreatorStudioOverlayModifierV1045& overlay) {
            overlay.m_studio->scale =
                TeskCreatorStudioControllerV1045::clampScale(overlay.m_studio->scale.get() + step);
        });
    };
    // The mode label shows the background mode's raw value split into words, cyan in cutout mode.
    // Tapping it cycles through all background modes. Minus and plus step the scale by 0.18, and
    // the last button cycles the frame shapes.
    return horizontalStack(
               VerticalAlignment::center, 6,
               {spacedWords(std::string(rawValue(mode)), Font::system(9, FontWeight::black),
                            mode == TeskFacecamBackgroundModeV1045::cutoutNoBackground
                                ? cyan
                                : Colors::white)
                    .button(weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                        overlay.m_studio->backgroundMode = nextCase(
                            overlay.m_studio->backgroundMode.get(), allFacecamBackgroundModes);
                    }))
                    .tag("strip.background"),
                symbol("minus.circle.fill", Font::system(12), Colors::white)
                    .button(stepScale(-scaleStep))
                    .tag("strip.smaller"),
                symbol("plus.circle.fill", Font::system(12), Colors::white)
                    .button(stepScale(scaleStep))
                    .tag("strip.larger"),
                symbol("square.on.circle", Font::system(11), Colors::white)
                    .button(weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                        overlay.m_studio->frameShape =
                            nextCase(overlay.m_studio->frameShape.get(), allFacecamShapes);
                    }))
                    .tag("strip.shape")})
        .padding(8, 4)
        .background(Shape::capsule(), Colors::black.opacity(0.68))
        .tag("facecamStrip");
}

View TeskCreatorStudioOverlayModifierV1045::facecamCard(Size area)
{
    const TeskCreatorStudioControllerV1045& studio = *m_studio;
    // The in-flight pinch and drag are included, so the card follows the gesture live before
    // anything is committed.
    const FacecamCardPlacement placement =
        placeCard(area, studio.scale.get(), studio.offset.get(), studio.frameShape.get(),
                  m_pinchScale, m_dragDelta);
    const Size picture = placement.size;
    // The strip sits on the picture's bottom edge and drops below it: the card is the picture
    // with room for the drop above and below, so that its centre stays the picture's.
    const View strip = verticalStack(HorizontalAlignment::center, 0, {spacer(), controlStrip()})
                           .frame(std::max(picture.width, 1.0), picture.height + 2 * stripDrop);
    DragGesture drag;
    // A press that moves less than 10 points does not start a drag.
    drag.minimumDistance = dragMinimumDistance;
    drag.onChanged = [weakSelf = weak_from_this()](const DragValue& value) {
        if (const auto self = weakSelf.lock()) {
            self->dragChanged(value.translation);
        }
    };
    drag.onEnded = [weakSelf = weak_from_this()](const DragValue& value) {
        if (const auto self = weakSelf.lock()) {
            self->dragEnded(value.translation);
        }
    };
    const View card = depthStack({facecamVisual(picture.width, picture.height), strip})
                          .onDrag(std::move(drag))
                          .tag("facecamCard");
    // The shift is the card's centre minus the area's, that is, the clamped offset.
    return centredAt(card, area,
                     {placement.center.x - area.width / 2, placement.center.y - area.height / 2});
}

void TeskCreatorStudioOverlayModifierV1045::dragChanged(Size translation)
{
    // The translation counts from the start of the drag, so it replaces the delta rather than
    // adding to it.
    m_dragDelta = translation;
    changed();
}

void TeskCreatorStudioOverlayModifierV1045::dragEnded(Size translation)
{
    // The same limits as the card last shown, so that it stays where it was let go.
    m_studio->offset = TeskCreatorStudioControllerV1045::clampOffset(
        m_studio->offset.get() + glm::dvec2(translation.width, translation.height),
        glm::dvec2(m_area.width, m_area.height));
    // Cleared after committing; otherwise placeCard would add the same movement twice.
    m_dragDelta = {};
    changed();
}

bool TeskCreatorStudioOverlayModifierV1045::scrollWheel(Point location, double lines,
                                                        bool isControlHeld, platform::Instant)
{
    // Nothing is taken before the first layout, with the camera off, without Control, or for zero
    // or non-finite lines.
    if (!isControlHeld || m_studio == nullptr || !m_studio->isCameraEnabled || lines == 0 ||
        !std::isfinite(lines)) {
        return false;
    }
    const FacecamCardPlacement placement =
        placeCard(m_area, m_studio->scale.get(), m_studio->offset.get(), m_studio->frameShape.get(),
                  m_pinchScale, m_dragDelta);
    // Only the picture counts for hit testing; the strip below it does not.
    const Rect card{placement.center.x - placement.size.width / 2,
                    placement.center.y - placement.size.height / 2, placement.size.width,
                    placement.size.height};
    // A pinch that has begun keeps the wheel even when the shrinking card leaves the pointer.
    if (!m_pinchEnd.has_value() && !card.contains(location)) {
        return false;
    }
    // Each line multiplies the pinch by 1.1: three lines give 1.331, and minus two give about
    // 0.826. The product is not clamped here; placeCard clamps it for drawing and endPinch for the
    // commit.
    m_pinchScale *= std::pow(pinchPerWheelLine, lines);
    if (m_pinchEnd.has_value()) {
        m_pinchEnd->cancel();
    }
    // Each wheel event restarts the 250 ms idle timer, so the pinch is committed only once the
    // wheel has been still that long.
    m_pinchEnd = m_actor.postAfter(
        pinchIdleEnd,
        weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) { overlay.endPinch(); }));
    changed();
    return true;
}

void TeskCreatorStudioOverlayModifierV1045::endPinch()
{
    // Cleared first, so the next wheel event must again be over the card to start a new pinch.
    m_pinchEnd.reset();
    m_studio->scale =
        TeskCreatorStudioControllerV1045::clampScale(m_studio->scale.get() * m_pinchScale);
    // Reset after the commit; otherwise placeCard would apply the pinch on top of the new scale.
    m_pinchScale = 1.0;
    changed();
}

bool TeskCreatorStudioOverlayModifierV1045::isPillGroupShown() const
{
    // With the camera on or a recording running, the buttons stay shown whatever the expand flag
    // says.
    return m_studio->isToolbarExpanded || m_studio->isCameraEnabled || m_studio->isRecording;
}

std::vector<View> TeskCreatorStudioOverlayModifierV1045::pillGroup()
{
    const TeskCreatorStudioControllerV1045& studio = *m_studio;
    const bool recording = studio.isRecording;
    std::vector<View> buttons;
    const bool cameraOn = studio.isCameraEnabled;
    buttons.push_back(label(cameraOn ? "video.fill" : "video", cameraOn ? "Cam ON" : "Facecam",
                            boldEleven(), cameraOn ? cyan : Colors::white, TextFit::naturalWidth)
                          .button(weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                              overlay.m_studio->toggleCamera();
                          }))
                          .tag("pill.camera"));
    // The cutout toggle appears only with the camera on. It switches between cutout and the full
    // camera, leaving any other mode out of the cycle.
    if (cameraOn) {
        const bool isCutout =
            studio.backgroundMode.get() == TeskFacecamBackgroundModeV1045::cutoutNoBackground;
        buttons.push_back(
            label("person.and.background.dotted", "BG Cutout", boldEleven(),
                  isCutout ? Colors::mint : Colors::white.opacity(0.75), TextFit::naturalWidth)
                .button(weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                    const bool wasCutout = overlay.m_studio->backgroundMode.get() ==
                                           TeskFacecamBackgroundModeV1045::cutoutNoBackground;
                    overlay.m_studio->backgroundMode =
                        wasCutout ? TeskFacecamBackgroundModeV1045::fullCamera
                                  : TeskFacecamBackgroundModeV1045::cutoutNoBackground;
                }))
                .tag("pill.background"));
    }
    const bool micOn = studio.isMicIncluded;
    buttons.push_back(
        symbol(micOn ? "mic.fill" : "mic.slash.fill", boldEleven(), micOn ? Colors::green : red)
            .button(weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                overlay.m_studio->isMicIncluded = !overlay.m_studio->isMicIncluded.get();
            }))
            .tag("pill.microphone"));
    buttons.push_back(
        horizontalStack(VerticalAlignment::center, 4,
                        {shape(Shape::circle(), recording ? red : red.opacity(0.75)).frame(8, 8),
                         text(recording ? "STOP " + studio.formattedRecordingTime() : "REC",
                              Font::system(11, FontWeight::black, FontDesign::monospaced),
                              Colors::white, TextFit::naturalWidth)})
            .padding(8, 3)
            .background(Shape::capsule(),
                        recording ? red.opacity(0.85) : Colors::white.opacity(0.14))
            .button(weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                // The button decides itself; the studio's toggle is not used.
                if (overlay.m_studio->isRecording) {
                    overlay.m_studio->stopRecording(overlay.m_texts.gameTitle);
                } else {
                    overlay.m_studio->startRecording(overlay.m_texts.gameTitle);
                }
            }))
            .tag("pill.record"));
    buttons.push_back(
        label("sparkles.tv.fill", "Clip 9:16", boldEleven(), Colors::yellow, TextFit::naturalWidth)
            .opacity(m_clipExportProgress.has_value() ? busyClipButtonOpacity : 1.0)
            .button(weakly(
                [](TeskCreatorStudioOverlayModifierV1045& overlay) { overlay.startClipExport(); }))
            .tag("pill.clip"));
    return buttons;
}

void TeskCreatorStudioOverlayModifierV1045::togglePill()
{
    // Visibility is compared before and after the flip. While the camera is on or a recording
    // runs, the flip changes nothing visible, so no fade starts.
    const bool wasShown = isPillGroupShown();
    m_studio->isToolbarExpanded = !m_studio->isToolbarExpanded.get();
    // The platform opens the pill with a spring; a short fade of its buttons stands in for it.
    const bool isShown = isPillGroupShown();
    if (isShown == wasShown) {
        return;
    }
    m_pillGroupFade =
        Fade{isShown ? FadeDirection::in : FadeDirection::out, m_services.clock->now()};
    // The previous chain of redraws is cancelled so that two chains never run at once.
    if (m_fadeFrame.has_value()) {
        m_fadeFrame->cancel();
    }
    // One redraw more than the fade has frames, so that the last one shows its end.
    redrawDuringFade(Fade::standardDuration / fadeFrameInterval + 2);
    changed();
}

void TeskCreatorStudioOverlayModifierV1045::redrawDuringFade(std::int64_t framesLeft)
{
    // A chain of one-shot timers, each posting the next until framesLeft runs out. A frame only
    // calls changed(); the opacity is read from the clock when the pill is rebuilt.
    m_fadeFrame = m_actor.postAfter(
        fadeFrameInterval, weakly([framesLeft](TeskCreatorStudioOverlayModifierV1045& overlay) {
            overlay.m_fadeFrame.reset();
            overlay.changed();
            if (framesLeft > 1) {
                overlay.redrawDuringFade(framesLeft - 1);
            }
        }));
}

View TeskCreatorStudioOverlayModifierV1045::creatorControlPill()
{
    const TeskCreatorStudioControllerV1045& studio = *m_studio;
    const bool recording = studio.isRecording;
    const platform::Instant now = m_services.clock->now();
    const bool isShown = isPillGroupShown();
    // A fade that the group's state has since overtaken no longer applies.
    const bool isFading = m_pillGroupFade.has_value() && m_pillGroupFade->isRunning(now) &&
                          (m_pillGroupFade->direction == FadeDirection::in) == isShown;
    std::vector<View> buttons;
    if (isShown || isFading) {
        // Always behind an opacity, so that a press begun during the fade finds the same path
        // when it ends. A fade in starts part of the way up: on a slow machine the first frame
        // after the tap may be the only one drawn during the fade, and it must not show an
        // empty pill.
        double opacity = 1.0;
        if (isFading) {
            const double progress = m_pillGroupFade->opacity(now);
            // A fade in goes from 0.6 to 1, so halfway it is 0.8. A fade out uses the fade's own
            // opacity unchanged.
            opacity = m_pillGroupFade->direction == FadeDirection::in
                          ? fadeInFirstOpacity + (1 - fadeInFirstOpacity) * progress
                          : progress;
        }
        buttons.push_back(
            horizontalStack(VerticalAlignment::center, 8, pillGroup()).opacity(opacity));
    }
    // The expand icon follows the expand flag only and turns red while recording.
    buttons.push_back(
        symbol(studio.isToolbarExpanded ? "chevron.right.circle.fill" : "record.circle",
               Font::system(14, FontWeight::bold), recording ? red : cyan)
            .button(weakly(
                [](TeskCreatorStudioOverlayModifierV1045& overlay) { overlay.togglePill(); }))
            .tag("pill.expand"));
    return horizontalStack(VerticalAlignment::center, 8, std::move(buttons))
        .padding(10, 6)
        .background(Shape::capsule(), ultraThinMaterial)
        .border(Shape::capsule(), Colors::white.opacity(0.22), 1)
        .tag("creatorPill");
}

View TeskCreatorStudioOverlayModifierV1045::pillColumn()
{
    const auto leadingRow = [](View view) {
        return horizontalStack(VerticalAlignment::center, 8, {std::move(view), spacer()})
            .padding(EdgeInsets{.top = 0, .leading = 14, .bottom = 0, .trailing = 0});
    };
    // The spacers above and below centre the rows vertically. Each row is pinned to the leading
    // edge with a 14-point inset.
    std::vector<View> rows{spacer(), leadingRow(creatorControlPill())};
    if (m_clipToast.has_value()) {
        rows.push_back(
            leadingRow(text(*m_clipToast, Font::system(11, FontWeight::bold, FontDesign::rounded),
                            Colors::white, TextFit::naturalWidth)
                           .padding(10, 5)
                           .background(Shape::capsule(), Colors::black.opacity(0.75))
                           .tag("clipToast")));
    }
    // The studio's status line is shown under the pill whenever the pill is open, so that
    // camera refusals and recorder failures reach the user; while a clip is being made it shows
    // how far the clip is, also with the pill closed.
    if (isPillGroupShown() || m_clipExportProgress.has_value()) {
        rows.push_back(leadingRow(statusRow()));
    }
    rows.push_back(spacer());
    return verticalStack(HorizontalAlignment::leading, 6, std::move(rows));
}

View TeskCreatorStudioOverlayModifierV1045::statusRow()
{
    // The studio's message is shown unless an export is running, which replaces it.
    std::string status = m_studio->statusMessage.get();
    if (m_clipExportProgress.has_value()) {
        const CreatorOverlayTexts texts =
            m_services.texts ? m_services.texts() : CreatorOverlayTexts{};
        // Rounded to whole percent: 0.437 shows 44. Only the first "{}" is replaced; a template
        // without one is shown as it is.
        const int percent = static_cast<int>(std::lround(*m_clipExportProgress * 100));
        status = texts.clipExportStatus;
        if (const std::size_t mark = status.find("{}"); mark != std::string::npos) {
            status.replace(mark, 2, std::to_string(percent));
        }
    }
    return text(status, Font::system(10, FontWeight::semibold), Colors::white,
                TextFit::naturalWidth)
        .padding(10, 4)
        .background(Shape::capsule(), Colors::black.opacity(0.55))
        .tag("studioStatus");
}

void TeskCreatorStudioOverlayModifierV1045::startClipExport()
{
    // A tap while a clip is being made starts nothing.
    if (m_clipExportProgress.has_value()) {
        return;
    }
    CreatorOverlayTexts texts = m_services.texts ? m_services.texts() : CreatorOverlayTexts{};
    // A non-empty clipTitle from the texts wins over the game title. The texts are taken once at
    // the tap, so both toasts use the words of that moment.
    CreatorClipRequest request{texts.clipTitle.empty() ? m_texts.gameTitle : texts.clipTitle,
                               m_texts.highlightHeadline, m_texts.statBadge, std::nullopt};
    // Shown at the tap: the picture alone may take seconds to come on a slow machine.
    m_clipExportProgress = 0.0;
    changed();
    // The picture and the encoding both take seconds on a slow machine: neither runs on the
    // main thread, which keeps drawing meanwhile.
    m_exports.post([exporter = m_services.exportClip,
                    latestRenderedFrame = m_services.latestRenderedFrame,
                    request = std::move(request), texts = std::move(texts), actor = &m_actor,
                    weakSelf = weak_from_this()]() mutable {
        if (latestRenderedFrame) {
            // The frame is fetched on the worker, as latestRenderedFrame requires. With no
            // provider, the request has no picture.
            request.sourceGameplayImage = latestRenderedFrame();
        }
        // shownStep lives on the worker and is captured by reference; it stays valid because the
        // exporter returns before the job ends. Starting at 0 means nothing is posted below 5
        // percent.
        int shownStep = 0;
        const ClipProgress progress = [&shownStep, actor, weakSelf](double fraction) {
            // 0.12 gives step 2. A post goes out only when the step changes, so a whole export
            // sends at most about 21. The raw fraction is posted, not the step.
            const int step = static_cast<int>(fraction * 100) / progressStepPercent;
            if (step == shownStep) {
                return;
            }
            shownStep = step;
            actor->post([weakSelf, fraction] {
                if (const auto self = weakSelf.lock()) {
                    self->showClipProgress(fraction);
                }
            });
        };
        const std::optional<TeskViralClipReceiptV1030> receipt = exporter(request, progress);
        // The toast names the clip, so that it is not taken for the recording saved beside it.
        std::string toast = texts.clipExportFailedToast;
        if (receipt.has_value()) {
            // Only the file name of the output path is appended to the saved toast; a failure
            // shows the failure toast alone.
            toast = texts.savedClipToast + " " +
                    std::filesystem::path(receipt->outputPath).filename().string();
        }
        actor->post([weakSelf, toast = std::move(toast)]() mutable {
            if (const auto self = weakSelf.lock()) {
                self->finishClipExport(std::move(toast));
            }
        });
    });
}

void TeskCreatorStudioOverlayModifierV1045::showClipProgress(double fraction)
{
    // A report overtaken by the export's end is dropped.
    if (m_clipExportProgress.has_value()) {
        m_clipExportProgress = fraction;
        changed();
    }
}

void TeskCreatorStudioOverlayModifierV1045::finishClipExport(std::string toast)
{
    // Clearing the progress enables the clip button again and returns the status line to the
    // studio's message.
    m_clipExportProgress.reset();
    m_clipToast = std::move(toast);
    changed();
    // Any export's removal clears whatever toast shows then.
    m_actor.postAfter(toastLifetime, weakly([](TeskCreatorStudioOverlayModifierV1045& overlay) {
                          overlay.m_clipToast.reset();
                          overlay.changed();
                      }));
}

void TeskCreatorStudioOverlayModifierV1045::askConsent(std::string question,
                                                       std::function<void(bool granted)> answer)
{
    // Prompts form a first-in, first-out queue; the panel always shows the front one.
    m_consentPrompts.push_back({std::move(question), std::move(answer)});
    changed();
}

void TeskCreatorStudioOverlayModifierV1045::answerConsent(bool granted)
{
    // A tap that reaches an empty queue is ignored.
    if (m_consentPrompts.empty()) {
        return;
    }
    ConsentPrompt prompt = std::move(m_consentPrompts.front());
    m_consentPrompts.erase(m_consentPrompts.begin());
    changed();
    // The prompt is removed and the change reported before its answer runs, so an answer that asks
    // again queues behind a consistent list.
    prompt.answer(granted);
}

View TeskCreatorStudioOverlayModifierV1045::consentPanel()
{
    const auto choice = [this](const char* title, bool granted, Color fill, Color color) {
        return text(title, Font::system(12, FontWeight::bold), color, TextFit::naturalWidth)
            .padding(14, 6)
            .background(Shape::capsule(), fill)
            .button(weakly([granted](TeskCreatorStudioOverlayModifierV1045& overlay) {
                overlay.answerConsent(granted);
            }))
            .tag(granted ? "consent.allow" : "consent.deny");
    };
    // Built only while the queue is non-empty, as overlay checks, since front() needs an element.
    const View content = verticalStack(
        HorizontalAlignment::center, 12,
        {text(m_consentPrompts.front().question, Font::system(13, FontWeight::semibold),
              Colors::white, TextFit::wrap),
         horizontalStack(VerticalAlignment::center, 10,
                         {choice("Don't Allow", false, Colors::white.opacity(0.14), Colors::white),
                          choice("Allow", true, cyan, Colors::black)})});
    // The panel is given a fixed 320 by 120 frame, and the question inside wraps.
    return panel(content, {.horizontalPadding = 18,
                           .verticalPadding = 14,
                           .fill = Colors::black.opacity(0.82),
                           .cornerRadius = 14,
                           .outline = Outline{Colors::white.opacity(0.22), 1}})
        .frame(320, 120)
        .tag("consentPrompt");
}
