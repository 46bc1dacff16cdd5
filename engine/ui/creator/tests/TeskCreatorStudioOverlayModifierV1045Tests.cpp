/*
 * Tests the creator-studio overlay by building it through Overlay::make with fake camera,
 * recorder, file-revealer and consent services, a clip exporter whose progress and release the
 * test controls, and a manual clock. The tests then drive it only through layouts, button taps,
 * pointer and wheel events and rendered pixels. Each test sets published values on the studio
 * controller the overlay hands out. It then checks what the next layout or render shows, or what
 * gets committed back. Work left for the main actor only happens when a test runs it, so many
 * checks follow runUntilIdle or runUntil.
 */
#include "engine/ui/creator/TeskCreatorStudioOverlayModifierV1045.h"

#include "platform/image/RGBA8Image.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/PointerTracker.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

using namespace platform::ui;
using Overlay = TeskCreatorStudioOverlayModifierV1045;
using Mode = TeskFacecamBackgroundModeV1045;
using CardShape = TeskFacecamShapeV1045;

namespace {

// Layout and render size for the fixture; with no offset the card centres on (400, 300) of it.
constexpr Size area{800, 600};
// Upper bound for every wait on the actor or on a held export; a wait ends as soon as its
// condition holds, so this only caps a hang.
constexpr auto generousWait = std::chrono::seconds(20);

// Camera fake whose start reports failure with a message at once and never delivers frames, so
// tests that need a picture set latestCameraFrame themselves.
class SilentCameraFeed final : public CreatorCameraFeed {
public:
    void updateSettings(Mode, bool) override {}
    void start(StartReport completion) override
    {
        completion(false, "No front camera detected — using Studio Preview");
    }
    void stop() override {}
    void setFrameHandler(FrameHandler) override {}
    void setLossReport(StartReport) override {}
};

// Recorder fake that is always available, starts without error and finishes saving synchronously,
// reporting the very path it was asked to write.
class ImmediateScreenRecorder final : public CreatorScreenRecorder {
public:
    bool isAvailable() const override { return true; }
    void setMicrophoneEnabled(bool) override {}
    void startRecording(Completion handler) override { handler(std::nullopt); }
    void stopRecording(const std::filesystem::path& outputFile, SaveCompletion completion) override
    {
        completion(std::nullopt, outputFile);
    }
};

class NoFileRevealer final : public CreatorFileRevealer {
public:
    void reveal(const std::filesystem::path&) override {}
};

// Grants access synchronously, so a microphone request never waits on a prompt.
class GrantedConsent final : public MicrophoneConsent {
public:
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
};

using Pixel = std::array<int, 4>;

// Border checks use thresholds on one RGBA sample rather than exact colours; red means red above
// 180 with green and blue below 120.
bool isRedBorder(const Pixel& rgba)
{
    return rgba[0] > 180 && rgba[1] < 120 && rgba[2] < 120;
}

// Cyan here means blue above 200, green above 150 and red below 170.
bool isCyanBorder(const Pixel& rgba)
{
    return rgba[2] > 200 && rgba[1] > 150 && rgba[0] < 170;
}

// A grey-to-white tone: red above 120 with green and blue each within 40 of it. In the border test
// this is what a level of exactly 0.35 gives when nothing records.
bool isFadedWhiteBorder(const Pixel& rgba)
{
    return rgba[0] > 120 && std::abs(rgba[0] - rgba[2]) < 40 && std::abs(rgba[0] - rgba[1]) < 40;
}

// Each test gets one overlay on its own actor, manual clock and temporary clip folder; the service
// lambdas capture this, so they reach the fixture's fields directly.
class CreatorOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        Overlay::Services services;
        // Counts every controller the factory makes, which is how a test sees whether rebuilt
        // views reuse one.
        services.makeController = [this] {
            TeskCreatorStudioControllerV1045::Services studio;
            studio.cameraFeed = std::make_shared<SilentCameraFeed>();
            studio.screenRecorder = std::make_shared<ImmediateScreenRecorder>();
            studio.fileRevealer = std::make_shared<NoFileRevealer>();
            studio.microphoneConsent = std::make_shared<GrantedConsent>();
            studio.clipsDirectory = [this] {
                return m_clips.path();
            };
            ++m_controllersMade;
            return TeskCreatorStudioControllerV1045::make(std::move(studio), m_actor);
        };
        // Reports half progress at once, records the request and then blocks while m_holdExports
        // is set. It finally returns a receipt or nothing according to m_exportSucceeds. Because
        // the test thread keeps running while an export blocks, the shared vectors are read and
        // written only under m_requestsMutex.
        services.exportClip =
            [this](
                const CreatorClipRequest& request,
                const Overlay::ClipProgress& progress) -> std::optional<TeskViralClipReceiptV1030> {
            // Reported before the wait, so a held export sits at 50% in the status line.
            progress(0.5);
            std::unique_lock lock(m_requestsMutex);
            m_requests.push_back(request);
            // The predicate keeps a spurious wakeup from releasing the export; after generousWait
            // it proceeds even if still held.
            m_exportReleased.wait_for(lock, generousWait, [this] { return !m_holdExports; });
            if (!m_exportSucceeds) {
                return std::nullopt;
            }
            TeskViralClipReceiptV1030 receipt;
            // Only the file name of this path appears in the success toast.
            receipt.outputPath = "/clips/Tallowick_Tabletop_Highlight_1767139200.mp4";
            return receipt;
        };
        // Records which thread asks for the gameplay picture and answers with a 2 × 1 image of
        // eight 200 bytes, so a request's sourceGameplayImage is recognisable by its width of 2.
        services.latestRenderedFrame = [this] {
            const std::scoped_lock lock(m_requestsMutex);
            m_frameThreads.push_back(std::this_thread::get_id());
            return platform::image::RGBA8Image{2, 1, std::vector<std::uint8_t>(8, 200)};
        };
        // The expand fade reads time from this manual clock, so it advances only when a test
        // advances or sets the clock.
        services.clock = &m_clock;
        m_overlay = Overlay::make(std::move(services), m_actor);
        // Builds the body once before any test reads studio() or taps a button.
        layout();
    }

    // Builds a fresh body on every call, as a host redrawing would; the three strings reappear in
    // a clip request as title, headline and badge.
    View view()
    {
        return m_overlay->body(shape(Shape::rectangle(), Colors::clear), "Tallowick Tabletop",
                               "DOUBLE SIX", "Pips 167");
    }
    ViewLayout layout() { return ViewLayout(view(), area); }
    // Renders at scale 1, so one image pixel is one layout point, which pixelAt relies on.
    platform::image::RGBA8Image render() { return renderToImage(view(), area, 1)->toRGBA8Image(); }
    TeskCreatorStudioControllerV1045& studio() { return *m_overlay->studio(); }

    // Lays out afresh, finds the tagged element and taps its centre. A missing tag or a tap that
    // hits no button fails the test and returns from this helper early, without advancing the
    // clock.
    void press(const std::string& tag)
    {
        const ViewLayout laidOut = layout();
        const auto element = laidOut.element(tag);
        ASSERT_TRUE(element.has_value()) << tag;
        ASSERT_TRUE(laidOut.activateButton(element->frame.center())) << tag;
        // The user's next press comes well after any fade this one started.
        m_clock.advance(std::chrono::seconds(1));
    }
    Rect frameOf(const std::string& tag)
    {
        // An absent tag gives an empty Rect, so later comparisons fail instead of dereferencing
        // nothing.
        const auto element = layout().element(tag);
        return element.has_value() ? element->frame : Rect{};
    }
    void switchCameraOn()
    {
        // Running the actor until idle finishes whatever the toggle left for it before the test
        // looks at the card.
        studio().toggleCamera();
        m_actor.runUntilIdle();
    }

    // The movies a stopped recording reserves land here, not in the system's temporary folder.
    TemporaryFolder m_clips;
    // The main actor that both the overlay and the controllers it makes are given.
    platform::MainActor m_actor;
    platform::ManualClock m_clock{platform::Instant{std::chrono::hours(1)}};
    std::shared_ptr<Overlay> m_overlay;
    // Incremented by makeController.
    int m_controllersMade = 0;
    std::mutex m_requestsMutex;
    std::vector<CreatorClipRequest> m_requests;
    std::vector<std::thread::id> m_frameThreads;
    // Atomic because the export reads it on its own thread while the test writes it.
    std::atomic<bool> m_exportSucceeds = true;
    // While set, an export waits, half done, until it is cleared.
    bool m_holdExports = false;
    // Signalled by releaseExports; a waiting export rechecks m_holdExports under m_requestsMutex.
    std::condition_variable m_exportReleased;

    // Clears the flag under the mutex before notifying, so a waiting export either already sees it
    // cleared or is asleep in wait_for and is woken.
    void releaseExports()
    {
        {
            const std::scoped_lock lock(m_requestsMutex);
            m_holdExports = false;
        }
        m_exportReleased.notify_all();
    }
    // The text of the status line under the pill; none when it is not shown.
    std::optional<std::string> statusLine()
    {
        for (const LayoutElement& element : layout().elements()) {
            const auto& tags = element.enclosingTags;
            if (element.kind == ElementKind::text &&
                std::find(tags.begin(), tags.end(), "studioStatus") != tags.end()) {
                return element.content;
            }
        }
        return std::nullopt;
    }
};

// Truncates both coordinates toward zero and reads four bytes per pixel in rows. For example,
// (100.5, 3) in an 800-wide image starts at byte (3 × 800 + 100) × 4 = 9,984.
Pixel pixelAt(const platform::image::RGBA8Image& image, double x, double y)
{
    const std::size_t offset =
        (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
    return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2],
            image.pixels[offset + 3]};
}

// A camera frame of 320 × 120 pixels: red, green and blue bands side by side, the person's
// part of it opaque and, in cutout mode, everything above and below the middle rows clear.
std::shared_ptr<const platform::image::RGBA8Image> bandedCameraFrame(bool isCutOut)
{
    auto frame = std::make_shared<platform::image::RGBA8Image>();
    frame->width = 320;
    frame->height = 120;
    for (std::uint32_t y = 0; y < frame->height; ++y) {
        for (std::uint32_t x = 0; x < frame->width; ++x) {
            // With isCutOut only rows 40–79, the middle third of the 120, stay opaque; all others
            // get alpha 0.
            const std::uint8_t alpha = !isCutOut || (y >= 40 && y < 80) ? 255 : 0;
            // Integer x × 3 / 320 puts columns 0–106 in band 0, 107–213 in band 1 and 214–319 in
            // band 2; x = 107 gives 321 / 320 = 1.
            const std::uint32_t band = x * 3 / frame->width;
            frame->pixels.insert(frame->pixels.end(),
                                 {band == 0 ? std::uint8_t{255} : std::uint8_t{0},
                                  band == 1 ? std::uint8_t{255} : std::uint8_t{0},
                                  band == 2 ? std::uint8_t{255} : std::uint8_t{0}, alpha});
        }
    }
    return frame;
}

bool isGreen(const Pixel& rgba)
{
    // Each colour check also demands alpha above 200, so a see-through pixel never passes as a
    // band.
    return rgba[1] > 200 && rgba[0] < 60 && rgba[2] < 60 && rgba[3] > 200;
}

bool isRed(const Pixel& rgba)
{
    return rgba[0] > 200 && rgba[1] < 60 && rgba[2] < 60 && rgba[3] > 200;
}

bool isBlue(const Pixel& rgba)
{
    return rgba[2] > 200 && rgba[0] < 60 && rgba[1] < 60 && rgba[3] > 200;
}

} // namespace

TEST(FacecamCardPlacement, ScaleAndPositionFollowTheClampRules)
{
    struct Case {
        const char* name;
        Size area;
        double scale;
        glm::dvec2 offset;
        CardShape shape;
        double pinch;
        Size drag;
        Point center;
        Size size;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected centres agree with offsets clamped to ±0.44 × width and ±0.42 × height, never
    // below ±40. In 1000 × 800 that is ±440 and ±336, so (−2000, 2000) gives (500 − 440, 400 +
    // 336) = (60, 736), and the drag case (300 + 200, 0 − 500) clamps to (440, −336), giving (940,
    // 64).
    const Case cases[] = {
        {"initial card",
         {800, 600},
         1,
         {-16, -96},
         CardShape::freeCutout,
         1,
         {},
         {384, 204},
         {176, 132}},
        {"pinch 0.3 stops at 0.55",
         {800, 600},
         1,
         {},
         CardShape::rounded,
         0.3,
         {},
         {400, 300},
         {96.8, 72.6}},
        {"pinch 3 stops at 2.2",
         {800, 600},
         1,
         {},
         CardShape::rounded,
         3,
         {},
         {400, 300},
         {387.2, 290.4}},
        {"circle is square", {800, 600}, 1, {}, CardShape::circle, 1, {}, {400, 300}, {148, 148}},
        {"440 either way in 1000 wide",
         {1000, 800},
         1,
         {-2000, 2000},
         CardShape::freeCutout,
         1,
         {},
         {60, 736},
         {176, 132}},
        {"drag adds to the offset",
         {1000, 800},
         1,
         {300, 0},
         CardShape::freeCutout,
         1,
         {200, -500},
         {940, 64},
         {176, 132}},
        {"floor of 40 in 60 by 60",
         {60, 60},
         1,
         {100, -100},
         CardShape::freeCutout,
         1,
         {},
         {70, -10},
         {176, 132}},
        {"NaN gives the lower limits",
         {800, 600},
         nan,
         {nan, nan},
         CardShape::freeCutout,
         1,
         {},
         {48, 48},
         {96.8, 72.6}},
    };
    // In 60 × 60 the limits would be 26.4 and 25.2, so the floor of 40 applies: (100, −100)
    // becomes (40, −40), centre (70, −10). With scale 1 the pinch sets the size, clamped to
    // 0.55…2.2 of 176 × 132 or 148 × 148. NaN falls to 0.55 and to the lower offsets (−352, −252),
    // centre (48, 48).
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const FacecamCardPlacement placement =
            Overlay::placeCard(testCase.area, testCase.scale, testCase.offset, testCase.shape,
                               testCase.pinch, testCase.drag);
        // A tolerance rather than equality, since products such as 176 × 0.55 = 96.8 are not exact
        // in binary.
        EXPECT_NEAR(placement.center.x, testCase.center.x, 1e-9);
        EXPECT_NEAR(placement.center.y, testCase.center.y, 1e-9);
        EXPECT_NEAR(placement.size.width, testCase.size.width, 1e-9);
        EXPECT_NEAR(placement.size.height, testCase.size.height, 1e-9);
    }
}

TEST_F(CreatorOverlay, KeepsOneControllerAcrossRebuiltViews)
{
    // With the layout in SetUp the body is built four times, yet the factory must have run only
    // once.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        layout();
    }
    EXPECT_EQ(m_controllersMade, 1);
    std::atomic<int> changes = 0;
    const platform::Subscription subscription =
        m_overlay->objectWillChange.connect([&changes] { ++changes; });
    studio().isToolbarExpanded = true;
    // Writing one studio property must fire the overlay's objectWillChange exactly once.
    EXPECT_EQ(changes, 1) << "a change of the studio redraws the overlay";
}

TEST_F(CreatorOverlay, PillShowsItsGroupWhileExpandedCameraOnOrRecording)
{
    struct Case {
        const char* name;
        bool expanded;
        bool camera;
        bool recording;
        bool group;
    };
    // The group shows when expanded, camera on or recording; the background button and the card
    // need the camera alone; the expand button is always there.
    for (const Case& testCase :
         {Case{"initial", false, false, false, false}, Case{"expanded", true, false, false, true},
          Case{"camera on, collapsed", false, true, false, true},
          Case{"recording, collapsed", false, false, true, true}}) {
        SCOPED_TRACE(testCase.name);
        studio().isToolbarExpanded = testCase.expanded;
        studio().isCameraEnabled = testCase.camera;
        studio().isRecording = testCase.recording;
        const ViewLayout laidOut = layout();
        EXPECT_TRUE(laidOut.element("pill.expand").has_value());
        EXPECT_EQ(laidOut.element("pill.camera").has_value(), testCase.group);
        EXPECT_EQ(laidOut.element("pill.record").has_value(), testCase.group);
        EXPECT_EQ(laidOut.element("pill.background").has_value(), testCase.camera);
        EXPECT_EQ(laidOut.element("studioStatus").has_value(), testCase.group);
        EXPECT_EQ(laidOut.element("facecamCard").has_value(), testCase.camera);
    }
    // The pill sits at the left edge, vertically centred.
    const Rect pill = frameOf("creatorPill");
    EXPECT_EQ(pill.x, 14);
}

TEST_F(CreatorOverlay, StatusLineReportsTheCameraUnderThePill)
{
    // Goes through the real buttons, then runs the actor so the fake feed's failure report
    // arrives. The camera stays enabled, and the message is laid out under the pill.
    press("pill.expand");
    press("pill.camera");
    m_actor.runUntilIdle();
    EXPECT_TRUE(studio().isCameraEnabled);
    const ViewLayout laidOut = layout();
    const auto elements = laidOut.elements();
    EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const LayoutElement& element) {
        return element.content == "No front camera detected — using Studio Preview";
    }));
    EXPECT_GT(laidOut.element("studioStatus")->frame.y, laidOut.element("creatorPill")->frame.y);
}

TEST_F(CreatorOverlay, BorderShowsRecordingAndTheMicrophone)
{
    // The cases: recording makes the border red whatever the level. Otherwise a level of 0.36
    // gives cyan and exactly 0.35 the faded white, so the cyan threshold is strict. In cutout mode
    // a free shape draws no border at all, while a rounded shape still does.
    switchCameraOn();
    struct Case {
        const char* name;
        Mode mode;
        CardShape shape;
        bool recording;
        double level;
        bool (*isBorder)(const Pixel&);
    };
    const auto noBorder = [](const Pixel& rgba) {
        // No border means a fully transparent sample.
        return rgba[3] == 0;
    };
    const Case cases[] = {
        {"recording, quiet", Mode::fullCamera, CardShape::rounded, true, 0, isRedBorder},
        {"recording, loud", Mode::studioBlur, CardShape::rounded, true, 0.9, isRedBorder},
        {"level 0.36", Mode::fullCamera, CardShape::rounded, false, 0.36, isCyanBorder},
        {"level exactly 0.35", Mode::fullCamera, CardShape::rounded, false, 0.35,
         isFadedWhiteBorder},
        {"cutout, free shape: none", Mode::cutoutNoBackground, CardShape::freeCutout, false, 0.9,
         noBorder},
        {"cutout, rounded: shown", Mode::cutoutNoBackground, CardShape::rounded, false, 0.9,
         isCyanBorder},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        studio().backgroundMode = testCase.mode;
        studio().frameShape = testCase.shape;
        studio().isRecording = testCase.recording;
        studio().micActivityLevel = testCase.level;
        const Rect picture = frameOf("facecamPicture");
        const auto image = render();
        // The middle of the left edge, where the outline runs straight.
        EXPECT_TRUE(testCase.isBorder(pixelAt(image, picture.minX() + 0.5, picture.center().y)));
        // Inside, the gradient shows unless the card is see-through.
        const Pixel inside = pixelAt(image, picture.minX() + 8, picture.minY() + 30);
        // The inside is see-through exactly when the shape is free cutout, whatever the mode.
        EXPECT_EQ(inside[3] == 0, testCase.shape == CardShape::freeCutout);
    }
}

TEST_F(CreatorOverlay, ShapeButtonCyclesTheOutlineAndSize)
{
    switchCameraOn();
    struct Step {
        CardShape shape;
        Size size;
    };
    // Three taps step from the starting shape to circle (148 × 148), rounded (176 × 132) and free
    // cutout (176 × 132), and press advances the clock a second after each.
    for (const Step& step :
         {Step{CardShape::circle, {148, 148}}, Step{CardShape::rounded, {176, 132}},
          Step{CardShape::freeCutout, {176, 132}}}) {
        press("strip.shape");
        EXPECT_EQ(studio().frameShape.get(), step.shape);
        EXPECT_EQ(frameOf("facecamPicture").size(), step.size);
    }
    // The strip hangs 12 points below the picture.
    EXPECT_DOUBLE_EQ(frameOf("facecamStrip").maxY(), frameOf("facecamPicture").maxY() + 12);
}

TEST_F(CreatorOverlay, SizeButtonsStopAtTheScaleLimits)
{
    switchCameraOn();
    // Set just inside each limit: whatever step the buttons take, a single tap ends on exactly 2.2
    // or 0.55.
    studio().scale = 2.1;
    press("strip.larger");
    EXPECT_DOUBLE_EQ(studio().scale.get(), 2.2);
    studio().scale = 0.6;
    press("strip.smaller");
    EXPECT_DOUBLE_EQ(studio().scale.get(), 0.55);
}

TEST_F(CreatorOverlay, BackgroundButtonsStepTheMode)
{
    switchCameraOn();
    struct Case {
        const char* button;
        Mode from;
        Mode to;
    };
    // The pill button only switches between cutout and full camera, sending blur to cutout; the
    // strip button walks all three modes in the order cutout, blur, full camera.
    for (const Case& testCase :
         {Case{"pill.background", Mode::studioBlur, Mode::cutoutNoBackground},
          Case{"pill.background", Mode::cutoutNoBackground, Mode::fullCamera},
          Case{"pill.background", Mode::fullCamera, Mode::cutoutNoBackground},
          Case{"strip.background", Mode::cutoutNoBackground, Mode::studioBlur},
          Case{"strip.background", Mode::studioBlur, Mode::fullCamera},
          Case{"strip.background", Mode::fullCamera, Mode::cutoutNoBackground}}) {
        studio().backgroundMode = testCase.from;
        press(testCase.button);
        EXPECT_EQ(studio().backgroundMode.get(), testCase.to) << testCase.button;
    }
}

// At the strip's 9 points in the heavy face the font's own space is about a pixel wide; the
// mode's words keep a gap that reads as one.
TEST_F(CreatorOverlay, StripModeLabelKeepsAReadableGapBetweenItsWords)
{
    switchCameraOn();
    for (const Mode mode : {Mode::cutoutNoBackground, Mode::studioBlur}) {
        studio().backgroundMode = mode;
        const auto elements = layout().elements();
        const auto find = [&](const std::string& word) {
            return std::find_if(elements.begin(), elements.end(),
                                [&](const auto& element) { return element.content == word; });
        };
        const auto first = find("BG");
        const auto second = find(mode == Mode::studioBlur ? "Blur" : "Occlusion");
        ASSERT_NE(first, elements.end());
        ASSERT_NE(second, elements.end());
        // At least 2.5 points from the end of "BG" to the start of the second word; rawValue(mode)
        // names the failing mode.
        EXPECT_GE(second->frame.minX() - first->frame.maxX(), 2.5) << rawValue(mode);
        // Both words must also sit on one line.
        EXPECT_DOUBLE_EQ(second->frame.center().y, first->frame.center().y);
    }
}

TEST_F(CreatorOverlay, DragStopsAtTheLimitAndCommitsWhatWasShown)
{
    switchCameraOn();
    studio().offset = glm::dvec2(0, 0);
    PointerTracker pointer;
    const platform::Instant start{};
    const Point centre = frameOf("facecamPicture").center();
    // Each pointer call gets a fresh layout; only the order of the instants matters, not their
    // absolute value.
    pointer.pointerDown(layout(), centre, start);
    // Shorter than the minimum distance: nothing moves and nothing is committed.
    pointer.pointerMoved(layout(), {centre.x + 6, centre.y}, start + std::chrono::milliseconds(10));
    pointer.pointerUp(layout(), {centre.x + 6, centre.y}, start + std::chrono::milliseconds(20));
    EXPECT_EQ(studio().offset.get(), glm::dvec2(0, 0));

    // The second gesture moves (500, −900). In 800 × 600 the offset clamps to ±352 × ±252, so the
    // card shows at (752, 48) while dragDelta keeps the raw movement. On release the clamped
    // offset is committed, the delta resets and the card stays where it was shown.
    pointer.pointerDown(layout(), centre, start + std::chrono::seconds(1));
    pointer.pointerMoved(layout(), {centre.x + 500, centre.y - 900},
                         start + std::chrono::milliseconds(1100));
    const Point shown = frameOf("facecamPicture").center();
    EXPECT_EQ(shown, (Point{400 + 352, 300 - 252}));
    EXPECT_EQ(m_overlay->dragDelta(), (Size{500, -900}));
    pointer.pointerUp(layout(), {centre.x + 500, centre.y - 900},
                      start + std::chrono::milliseconds(1200));
    EXPECT_EQ(studio().offset.get(), glm::dvec2(352, -252));
    EXPECT_EQ(m_overlay->dragDelta(), Size{});
    EXPECT_EQ(frameOf("facecamPicture").center(), shown);
}

TEST_F(CreatorOverlay, ControlWheelOverTheCardPinchesUntilTheWheelRests)
{
    switchCameraOn();
    const Point card = frameOf("facecamPicture").center();
    // Every wheel event carries the same real instant, so none of them counts as the wheel having
    // rested.
    const platform::Instant now = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_overlay->scrollWheel(card, 1, false, now))
        << "without Control it zooms the table";
    EXPECT_FALSE(m_overlay->scrollWheel({5, 5}, 1, true, now)) << "away from the card";
    // Each Control-wheel line over the card is consumed and multiplies the pinch by 1.1. After 12
    // lines that is about 3.14, drawn at the 2.2 limit, 176 × 2.2 = 387.2 wide, while the
    // committed scale stays 1.
    for (int line = 0; line < 12; ++line) {
        EXPECT_TRUE(m_overlay->scrollWheel(card, 1, true, now));
    }
    EXPECT_NEAR(m_overlay->pinchScale(), std::pow(1.1, 12), 1e-9);
    // Shown clamped while it runs; committed at 2.2 once the wheel rests.
    EXPECT_NEAR(frameOf("facecamPicture").width, 176 * 2.2, 1e-9);
    EXPECT_DOUBLE_EQ(studio().scale.get(), 1.0);
    // Waits in real time for the pinch to fall back to 1, at which point the clamped 2.2 has been
    // committed.
    ASSERT_TRUE(m_actor.runUntil([this] { return m_overlay->pinchScale() == 1.0; }, generousWait));
    EXPECT_DOUBLE_EQ(studio().scale.get(), 2.2);
}

TEST_F(CreatorOverlay, ClipExportShowsItsToastForThreeSeconds)
{
    // Runs once with a successful export and once with a failed one. The success toast joins the
    // saved words with the receipt's file name only.
    for (const bool succeeds : {true, false}) {
        m_exportSucceeds = succeeds;
        studio().isToolbarExpanded = true;
        press("pill.clip");
        ASSERT_TRUE(
            m_actor.runUntil([this] { return m_overlay->clipToast().has_value(); }, generousWait));
        EXPECT_EQ(*m_overlay->clipToast(),
                  succeeds ? "Saved 9:16 Viral Clip! Tallowick_Tabletop_Highlight_1767139200.mp4"
                           : "Clip export failed");
        const ViewLayout laidOut = layout();
        ASSERT_TRUE(laidOut.element("clipToast").has_value());
        EXPECT_GT(laidOut.element("clipToast")->frame.y, laidOut.element("creatorPill")->frame.y);
        const auto shownAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(
            m_actor.runUntil([this] { return !m_overlay->clipToast().has_value(); }, generousWait));
        // Measured from when the test first sees the toast, so 2,900 ms leaves 100 ms for the gap
        // between the toast appearing and this reading.
        EXPECT_GE(std::chrono::steady_clock::now() - shownAt, std::chrono::milliseconds(2900));
    }
    // Both exports have returned by now, but their requests are still read under the lock they
    // were written under.
    const std::scoped_lock lock(m_requestsMutex);
    ASSERT_EQ(m_requests.size(), 2U);
    EXPECT_EQ(m_requests[0].gameTitle, "Tallowick Tabletop");
    EXPECT_EQ(m_requests[0].highlightHeadline, "DOUBLE SIX");
    EXPECT_EQ(m_requests[0].statBadge, "Pips 167");
    ASSERT_TRUE(m_requests[0].sourceGameplayImage.has_value()) << "the clip shows the game";
    EXPECT_EQ(m_requests[0].sourceGameplayImage->width, 2U);
    // One gameplay picture per export, each taken on a thread other than the test's.
    ASSERT_EQ(m_frameThreads.size(), 2U);
    for (const std::thread::id thread : m_frameThreads) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "the picture is taken off the main thread";
    }
}

// The status line says at the tap that the clip is being made and then how far it is, also
// with the pill closed; a second tap meanwhile makes no second clip; the toast and the clip
// follow the words the application gives.
TEST_F(CreatorOverlay, ClipExportShowsItsProgressAndASecondTapStartsNothing)
{
    // Set before the tap, so the first export blocks after its half-progress report.
    m_holdExports = true;
    studio().isToolbarExpanded = true;
    press("pill.clip");
    // Progress exists straight after the tap, before the actor runs, and reads 0%.
    ASSERT_TRUE(m_overlay->clipExportProgress().has_value());
    EXPECT_EQ(statusLine(), "Making the 9:16 clip… 0%");
    ASSERT_TRUE(
        m_actor.runUntil([this] { return m_overlay->clipExportProgress() == 0.5; }, generousWait));
    EXPECT_EQ(statusLine(), "Making the 9:16 clip… 50%");
    // A tap while the clip is made must start nothing; press still advances the clock.
    press("pill.clip");
    studio().isToolbarExpanded = false;
    EXPECT_EQ(statusLine(), "Making the 9:16 clip… 50%") << "shown with the pill closed";
    releaseExports();
    ASSERT_TRUE(
        m_actor.runUntil([this] { return m_overlay->clipToast().has_value(); }, generousWait));
    EXPECT_FALSE(m_overlay->clipExportProgress().has_value());
    EXPECT_EQ(statusLine(), std::nullopt);
    // Runs the actor out before counting, so anything the second tap had queued would have reached
    // the exporter.
    m_actor.runUntilIdle();
    const std::scoped_lock lock(m_requestsMutex);
    EXPECT_EQ(m_requests.size(), 1U) << "the tap during the export made no second clip";
}

// Builds its own actor and services without the fixture, to check that the texts service replaces
// every word. The status format's {} takes the whole percentage, giving "0 %". The toast is the
// saved words, a space and the file name, and clipTitle replaces the game title in the request.
TEST(CreatorOverlayTexts, toastStatusAndClipTitleFollowTheApplicationsWords)
{
    platform::MainActor actor;
    std::vector<CreatorClipRequest> requests;
    Overlay::Services services;
    services.makeController = [&actor] {
        TeskCreatorStudioControllerV1045::Services studio;
        studio.cameraFeed = std::make_shared<SilentCameraFeed>();
        studio.screenRecorder = std::make_shared<ImmediateScreenRecorder>();
        studio.fileRevealer = std::make_shared<NoFileRevealer>();
        studio.microphoneConsent = std::make_shared<GrantedConsent>();
        return TeskCreatorStudioControllerV1045::make(std::move(studio), actor);
    };
    services.exportClip = [&requests](const CreatorClipRequest& request,
                                      const Overlay::ClipProgress&) {
        requests.push_back(request);
        TeskViralClipReceiptV1030 receipt;
        receipt.outputPath = "/clips/TARVELO_Highlight_1.mp4";
        return std::optional(receipt);
    };
    services.texts = [] {
        return CreatorOverlayTexts{.savedClipToast = "¡Clip 9:16 guardado!",
                                   .clipExportFailedToast = "No se pudo exportar el clip",
                                   .clipExportStatus = "Creando el clip 9:16… {} %",
                                   .clipTitle = "TARVELO BRIMMOCHA"};
    };
    const auto overlay = Overlay::make(std::move(services), actor);
    const auto view = [&] {
        return overlay->body(shape(Shape::rectangle(), Colors::clear), "Tallowick Tabletop", "",
                             "");
    };
    // This first layout builds the body before studio() is reached, as SetUp does in the fixture.
    ViewLayout(view(), Size{1100, 640});
    overlay->studio()->isToolbarExpanded = true;
    const ViewLayout laidOut(view(), Size{1100, 640});
    ASSERT_TRUE(laidOut.activateButton(laidOut.element("pill.clip")->frame.center()));
    // Laid out right after the tap and before the actor runs, so the status reads 0 %.
    const ViewLayout exporting(view(), Size{1100, 640});
    const auto elements = exporting.elements();
    EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const LayoutElement& element) {
        return element.content == "Creando el clip 9:16… 0 %";
    }));
    // This exporter returns at once, so the toast follows as soon as the actor delivers the
    // result.
    ASSERT_TRUE(actor.runUntil([&] { return overlay->clipToast().has_value(); }, generousWait));
    EXPECT_EQ(*overlay->clipToast(), "¡Clip 9:16 guardado! TARVELO_Highlight_1.mp4");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].gameTitle, "TARVELO BRIMMOCHA");
}

TEST_F(CreatorOverlay, ConsentPromptAnswersOnceAndTakesTheNextInTurn)
{
    std::vector<bool> answers;
    // Two prompts asked back to back. Only one shows at a time: allow answers the first with true,
    // the second then takes its place, deny answers it with false, and each callback runs once.
    m_overlay->askConsent("Record the microphone?",
                          [&answers](bool granted) { answers.push_back(granted); });
    m_overlay->askConsent("Use the camera?",
                          [&answers](bool granted) { answers.push_back(granted); });
    ASSERT_TRUE(layout().element("consentPrompt").has_value());
    press("consent.allow");
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(m_overlay->isShowingConsentPrompt());
    press("consent.deny");
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_FALSE(layout().element("consentPrompt").has_value());
}

TEST_F(CreatorOverlay, CardShowsTheLatestCameraFrameFilledAndClippedToItsShape)
{
    switchCameraOn();
    struct Case {
        const char* name;
        Mode mode;
        CardShape shape;
        // Whether the frame's clear rows and the card's edge show nothing of the card.
        bool isSeeThrough;
    };
    // isSeeThrough selects both the frame built and the expected pixels: only the free cutout gets
    // the frame with clear rows.
    for (const Case& testCase :
         {Case{"full camera, rounded", Mode::fullCamera, CardShape::rounded, false},
          Case{"blur, circle", Mode::studioBlur, CardShape::circle, false},
          Case{"cutout, free shape", Mode::cutoutNoBackground, CardShape::freeCutout, true}}) {
        SCOPED_TRACE(testCase.name);
        studio().backgroundMode = testCase.mode;
        studio().frameShape = testCase.shape;
        // Set directly, since the fake feed never delivers frames.
        studio().latestCameraFrame = bandedCameraFrame(testCase.isSeeThrough);
        const ViewLayout laidOut = layout();
        const auto elements = laidOut.elements();
        EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const LayoutElement& e) {
            return e.kind == ElementKind::image && e.isInside("facecamPicture");
        }));
        EXPECT_TRUE(std::none_of(elements.begin(), elements.end(), [](const LayoutElement& e) {
            return e.content == "LIVE CAM" || e.content == "BG OCCLUDED";
        })) << "no placeholder over the picture";

        const Rect picture = laidOut.element("facecamPicture")->frame;
        const auto image = render();
        const Point centre = picture.center();
        // Filled: the middle band covers the centre, the side bands are cropped to slivers at
        // the edges, and the bands run from the top of the card to its bottom.
        EXPECT_TRUE(isGreen(pixelAt(image, centre.x, centre.y)));
        EXPECT_TRUE(isRed(pixelAt(image, picture.minX() + 4, centre.y)));
        EXPECT_TRUE(isGreen(pixelAt(image, picture.minX() + 40, centre.y)));
        EXPECT_TRUE(isBlue(pixelAt(image, picture.maxX() - 4, centre.y)));
        // Row minY + 10 maps to frame row about 9, one of the clear rows when cut out.
        EXPECT_EQ(isGreen(pixelAt(image, centre.x, picture.minY() + 10)), !testCase.isSeeThrough);
        // Clipped: the picture's top-left corner is outside every card shape.
        EXPECT_LT(pixelAt(image, picture.minX() + 1, picture.minY() + 1)[0], 60);
        // Cut out: the clear rows show the scene through the card, with no border around them.
        EXPECT_EQ(pixelAt(image, centre.x, picture.minY() + 10)[3] < 30, testCase.isSeeThrough);
        // Half a point in from the top edge, a see-through card must show no border either.
        EXPECT_EQ(pixelAt(image, centre.x, picture.minY() + 0.5)[3] < 30, testCase.isSeeThrough);
    }
}

TEST_F(CreatorOverlay, CardCastsItsShadowAroundThePicture)
{
    switchCameraOn();
    studio().backgroundMode = Mode::fullCamera;
    studio().frameShape = CardShape::rounded;
    const Rect picture = frameOf("facecamPicture");
    const auto image = render();
    // Two points past the right edge the shadow gives some alpha and is nearly black; 40 points
    // out it has ended.
    const Pixel beside = pixelAt(image, picture.maxX() + 2, picture.center().y);
    EXPECT_GT(beside[3], 15);
    EXPECT_LT(beside[0] + beside[1] + beside[2], 40) << "black";
    EXPECT_EQ(pixelAt(image, picture.maxX() + 40, picture.center().y)[3], 0);
}

TEST_F(CreatorOverlay, ExpandButtonFadesThePillButtonsInAndOut)
{
    std::atomic<int> changes = 0;
    const platform::Subscription subscription =
        m_overlay->objectWillChange.connect([&changes] { ++changes; });
    // The middle of the record button's red dot, and its red at one point of the fade.
    const auto dotRed = [this](std::chrono::milliseconds since, platform::Instant start) {
        m_clock.set(start + since);
        const ViewLayout laidOut = layout();
        const auto record = laidOut.element("pill.record");
        if (!record.has_value()) {
            return -1;
        }
        const auto image = renderToImage(view(), area, 1)->toRGBA8Image();
        return pixelAt(image, record->frame.minX() + 12, record->frame.center().y)[0];
    };
    using std::chrono::milliseconds;

    const platform::Instant opened = m_clock.now();
    // Taps through the layout directly rather than through press, so the clock stays at opened.
    ASSERT_TRUE(layout().activateButton(frameOf("pill.expand").center()));
    EXPECT_TRUE(studio().isToolbarExpanded);
    const int start = dotRed(milliseconds(0), opened);
    const int middle = dotRed(milliseconds(100), opened);
    const int end = dotRed(milliseconds(200), opened);
    // The fade lasts 200 ms: the end is red above 180, the start already over half of that, and
    // the middle at least 10 away from either.
    EXPECT_GT(end, 180);
    EXPECT_GT(start, end / 2) << "the first frame after the tap already shows the buttons";
    EXPECT_GT(middle, start + 10);
    EXPECT_LT(middle, end - 10);
    // Whoever draws the overlay is told to redraw on every frame of the fade.
    EXPECT_TRUE(m_actor.runUntil([&changes] { return changes >= 12; }, generousWait));

    // The second tap comes a second later, long after the opening fade ended.
    const platform::Instant closed = opened + std::chrono::seconds(1);
    m_clock.set(closed);
    ASSERT_TRUE(layout().activateButton(frameOf("pill.expand").center()));
    EXPECT_FALSE(studio().isToolbarExpanded);
    // At 100 ms into closing the dot is still between a third of full red and 30 below it; at 200
    // ms the button is gone from the layout.
    const int closing = dotRed(milliseconds(100), closed);
    EXPECT_GT(closing, end / 3) << "still shown while it fades out";
    EXPECT_LT(closing, end - 30);
    EXPECT_EQ(dotRed(milliseconds(200), closed), -1) << "gone once the fade has ended";
}

TEST_F(CreatorOverlay, EverySymbolItShowsIsDrawn)
{
    struct State {
        bool expanded;
        bool camera;
        bool microphone;
        bool recording;
    };
    // Four states cover expanded or not, camera, microphone and recording. Every symbol element
    // laid out in them must have a name isKnownSymbol accepts.
    for (const State& state : {State{false, false, true, false}, State{true, false, false, false},
                               State{false, true, true, true}, State{true, true, false, true}}) {
        studio().isToolbarExpanded = state.expanded;
        studio().isCameraEnabled = state.camera;
        studio().isMicIncluded = state.microphone;
        studio().isRecording = state.recording;
        for (const LayoutElement& element : layout().elements()) {
            if (element.kind == ElementKind::symbol) {
                EXPECT_TRUE(isKnownSymbol(element.content)) << element.content;
            }
        }
    }
}
