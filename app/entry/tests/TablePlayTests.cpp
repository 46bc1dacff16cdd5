// The table as a player meets it, on the board-game world itself: the HUD's dock and banner fit
// their texts, its top row stays inside the window with the seat to move named in full, the
// smallest window shows every text whole and every option, resting dice lie clear of the HUD's
// panels in every preset shot through every lens, the greyed-out primary button still reads, a
// slow table shows a settled throw at once, the mode sheet scrolls in a short window and follows
// the table link's status, the sheet closes as a sheet should, a slow drag is not read as a
// flick however late its events are handled, and the next-realm rematch stays in the realm it
// chose.

#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/session/StageEvent.h"
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/ui/VollaryHUDView.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/image/RGBA8Image.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/ViewLayout.h"
#include "platform/window/WindowEvent.h"

#include "ScriptedInput.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using platform::ui::Color;
using platform::ui::ElementKind;
using platform::ui::LayoutElement;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::ViewLayout;

namespace {

constexpr std::uint64_t seed = 0x5eed2026;
// The Escape key's position (USB HID usage).
constexpr std::int32_t escapeScancode = 41;

// The window sizes a player is likely to give the table, down to a small compact one.
const std::vector<Size> windowSizes = {{1280, 800}, {960, 600}, {1280, 500}, {960, 480}};
constexpr Size smallCompactWindow{566, 372};

// The match as it opens, and after its first throw (while the dice roll, when the world has
// dice) with the dice settled, when the options are listed.
struct OpeningAndThrow {
    BrimmochTarvelWorld opening;
    BrimmochTarvelWorld rolling;
    BrimmochTarvelWorld afterThrow;

    explicit OpeningAndThrow(std::int64_t mode)
        : opening(mode, seed)
        , rolling(mode, seed)
        , afterThrow(mode, seed)
    {
        rolling.executeAction(0);
        afterThrow.executeAction(0);
        for (int frame = 0;
             frame < 20000 && afterThrow.phase() == BrimmochTarvelWorld::TurnPhase::rollingDice;
             ++frame) {
            afterThrow.step(1.0f / 60);
        }
    }
};

std::vector<LayoutElement> textsInside(const ViewLayout& layout, const std::string& tag)
{
    std::vector<LayoutElement> texts;
    for (const LayoutElement& element : layout.elements()) {
        if (element.kind == ElementKind::text && element.isInside(tag)) {
            texts.push_back(element);
        }
    }
    return texts;
}

// Within a frame: what a player sees of it is not cut off by the window.
bool isWithin(const Rect& inner, const Rect& outer)
{
    return inner.minX() >= outer.minX() - 1e-6 && inner.maxX() <= outer.maxX() + 1e-6 &&
           inner.minY() >= outer.minY() - 1e-6 && inner.maxY() <= outer.maxY() + 1e-6;
}

TEST(TableLayout, EveryModesDockAndBannerShowTheirTextsWholeWhereThePanelHasRoom)
{
    int panelsWithRoom = 0;
    for (std::int64_t mode = 0; mode < 4; ++mode) {
        const OpeningAndThrow match(mode);
        for (const BrimmochTarvelWorld* world : {&match.opening, &match.afterThrow}) {
            for (const VollaryLanguage language : VollaryLanguage::allCases()) {
                const VollaryHUDViewState state(*world, language);
                for (const Size window : windowSizes) {
                    const ViewLayout layout(VollaryHUDView(state, {}).body(), window);
                    // The column's rows have the window less its side padding.
                    const double room = window.width - 2 * 22;
                    for (const char* panel : {"bottomDock", "calloutBanner"}) {
                        const auto frame = layout.element(panel);
                        ASSERT_TRUE(frame.has_value()) << panel;
                        if (frame->frame.width >= room - 0.5) {
                            continue; // the panel fills its row: a long text may have to give
                        }
                        ++panelsWithRoom;
                        for (const LayoutElement& text : textsInside(layout, panel)) {
                            EXPECT_GE(text.frame.width, text.idealWidth - 1e-6)
                                << "\"" << text.content << "\" in the " << panel << " of mode "
                                << mode << ", " << language.id() << ", " << window.width << "×"
                                << window.height;
                        }
                    }
                }
            }
        }
    }
    // Most panels have room; the check above must not pass by finding none.
    EXPECT_GT(panelsWithRoom, 4 * 2 * 4 * 4 * 2 * 3 / 4);
}

TEST(TableLayout, TheTopRowLiesInsideTheWindowAndNamesTheSeatToMoveInFull)
{
    std::vector<Size> windows = windowSizes;
    windows.push_back(smallCompactWindow);
    for (std::int64_t mode = 0; mode < 4; ++mode) {
        const OpeningAndThrow match(mode);
        for (const BrimmochTarvelWorld* world : {&match.opening, &match.afterThrow}) {
            for (const VollaryLanguage language : VollaryLanguage::allCases()) {
                const VollaryHUDViewState state(*world, language);
                const std::string seatToMove =
                    "seatBadge." + std::to_string(state.activePlayerIndex);
                for (const Size window : windows) {
                    const ViewLayout layout(VollaryHUDView(state, {}).body(), window);
                    const std::string where = "mode " + std::to_string(mode) + ", " +
                                              std::string(language.id()) + ", " +
                                              std::to_string(int(window.width)) + "×" +
                                              std::to_string(int(window.height));
                    const Rect visible{0, 0, window.width, window.height};
                    ASSERT_TRUE(layout.element("topBar").has_value());
                    EXPECT_TRUE(isWithin(layout.element("topBar")->frame, visible)) << where;
                    for (const LayoutElement& element : layout.elements()) {
                        if (element.isInside("topBar")) {
                            EXPECT_TRUE(isWithin(element.frame, visible))
                                << element.tag << element.content << " in " << where;
                        }
                    }
                    ASSERT_TRUE(layout.element(seatToMove).has_value()) << where;
                    const auto badgeTexts = textsInside(layout, seatToMove);
                    ASSERT_EQ(badgeTexts.size(), 2u) << where;
                    for (const LayoutElement& text : badgeTexts) {
                        EXPECT_GE(text.frame.width, text.idealWidth - 1e-6)
                            << "\"" << text.content << "\" in " << where;
                    }
                }
            }
        }
    }
}

// WCAG's relative luminance of an sRGB pixel.
double relativeLuminance(const std::uint8_t* rgb)
{
    const auto linear = [](std::uint8_t component) {
        const double value = component / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

TEST(TableLayout, TheGreyedOutPrimaryTitleReadsAtThreeToOneOverAnyTable)
{
    using namespace platform::ui;
    constexpr double scale = 2;
    // Large bold text; the darkest table is the hardest case, the dock's black panel over it.
    constexpr double largeTextContrast = 3;
    const Color tables[] = {Colors::black, Color::srgb(0.10, 0.16, 0.24),
                            Color::srgb(0.18, 0.30, 0.20)};
    int greyedOutButtons = 0;
    for (std::int64_t mode = 0; mode < 4; ++mode) {
        const OpeningAndThrow match(mode);
        const VollaryHUDViewState state(match.rolling, VollaryLanguage::english);
        if (state.canPrimary) {
            continue; // a world without dice plays its throw at once
        }
        for (const Size window : {windowSizes.front(), smallCompactWindow}) {
            const View hud = VollaryHUDView(state, {}).body();
            const ViewLayout layout(hud, window);
            ASSERT_TRUE(layout.element("primaryAction").has_value());
            const Rect button = layout.element("primaryAction")->frame;
            ASSERT_FALSE(layout.element("primaryAction")->isEnabled);
            const auto texts = textsInside(layout, "primaryAction");
            const auto title = std::find_if(texts.begin(), texts.end(), [&](const auto& text) {
                return text.content == state.primaryTitle;
            });
            ASSERT_NE(title, texts.end());
            const Rect glyphs = title->frame;
            for (const Color table : tables) {
                const auto surface = renderToImage(
                    depthStack({shape(Shape::rectangle(), table), hud}), window, scale);
                ASSERT_TRUE(surface.has_value());
                const platform::image::RGBA8Image image = surface->toRGBA8Image();
                const auto luminanceAt = [&](double x, double y) {
                    const auto column = static_cast<std::size_t>(x * scale);
                    const auto row = static_cast<std::size_t>(y * scale);
                    return relativeLuminance(&image.pixels[(row * image.width + column) * 4]);
                };
                // The ink: the title pixel farthest from the capsule, the darkest for dark ink
                // and the brightest for light ink. What is behind it: the capsule just above
                // and below the title, where it is nearest the ink.
                double darkestInk = 1;
                double brightestInk = 0;
                double darkestBehind = 1;
                double brightestBehind = 0;
                for (double x = glyphs.minX(); x < glyphs.maxX(); x += 1 / scale) {
                    for (double y = glyphs.minY(); y < glyphs.maxY(); y += 1 / scale) {
                        darkestInk = std::min(darkestInk, luminanceAt(x, y));
                        brightestInk = std::max(brightestInk, luminanceAt(x, y));
                    }
                    for (const double y : {button.minY() + 3, glyphs.minY() - 1}) {
                        darkestBehind = std::min(darkestBehind, luminanceAt(x, y));
                        brightestBehind = std::max(brightestBehind, luminanceAt(x, y));
                    }
                }
                const double contrast = std::max((darkestBehind + 0.05) / (darkestInk + 0.05),
                                                 (brightestInk + 0.05) / (brightestBehind + 0.05));
                EXPECT_GE(contrast, largeTextContrast)
                    << state.primaryTitle << ", mode " << mode << ", table " << table.red << " "
                    << table.green << " " << table.blue << ", " << window.width << "×"
                    << window.height;
            }
            ++greyedOutButtons;
        }
    }
    EXPECT_GT(greyedOutButtons, 0) << "no mode showed its primary button greyed out";
}

constexpr Size minimumWindow{WindowGroup::minimumWidth, WindowGroup::minimumHeight};

// Every state a player meets in a match of a mode: the opening, each throw's result and each
// move's, up to the victory.
std::vector<VollaryHUDViewState> statesOfAMatch(std::int64_t mode, VollaryLanguage language)
{
    std::vector<VollaryHUDViewState> states;
    BrimmochTarvelWorld world(mode, seed);
    for (int action = 0; action < 400 && !world.winnerHeadlineName(); ++action) {
        states.emplace_back(world, language);
        // Varied choices, so that long option lists and every kind of move turn up.
        world.executeAction(action % 5);
        for (int frame = 0;
             frame < 2000 && world.phase() == BrimmochTarvelWorld::TurnPhase::rollingDice;
             ++frame) {
            world.step(1.0f / 30);
        }
    }
    states.emplace_back(world, language);
    return states;
}

TEST(TableLayout, AtTheMinimumWindowEveryTextIsWholeAndEveryOptionAndIconShown)
{
    for (std::int64_t mode = 0; mode < 4; ++mode) {
        for (const VollaryLanguage language : VollaryLanguage::allCases()) {
            for (const VollaryHUDViewState& state : statesOfAMatch(mode, language)) {
                const ViewLayout layout(VollaryHUDView(state, {}).body(), minimumWindow);
                const std::string where = "mode " + std::to_string(mode) + ", " +
                                          std::string(language.id()) + ", \"" +
                                          state.bannerHeadline + "\"";
                std::size_t options = 0;
                for (const LayoutElement& element : layout.elements()) {
                    options +=
                        element.kind == ElementKind::view && element.tag.starts_with("option.") ? 1
                                                                                                : 0;
                    // The victory card's texts wrap rather than run on one line.
                    if (element.kind == ElementKind::text && !element.isInside("victoryCard")) {
                        ASSERT_GE(element.frame.width, element.idealWidth - 1e-6)
                            << "\"" << element.content << "\" in " << where;
                    }
                }
                if (!state.winnerName) {
                    ASSERT_EQ(options, state.tacticalButtons.size()) << where;
                }
                ASSERT_TRUE(layout.element("iconButton.Tilt").has_value()) << where;
            }
        }
    }
}

// Where a point of the table shows in a window of `window` points: the renderer's camera,
// a 24 mm high sensor behind the pose's lens, with the image's y running down.
Point onScreen(const VollaryCameraPose& camera, glm::vec3 point, Size window)
{
    constexpr float sensorHeightMm = 24;
    const float fieldOfView =
        2 * std::atan(sensorHeightMm / (2 * std::max(camera.focalLengthMm, 14.0f)));
    const glm::mat4 viewProjection =
        glm::perspective(fieldOfView, float(window.width / window.height), 0.25f, 140.0f) *
        glm::lookAt(camera.eye, camera.target, camera.up);
    const glm::vec4 clip = viewProjection * glm::vec4(point, 1);
    return {(clip.x / clip.w + 1) / 2 * window.width, (1 - clip.y / clip.w) / 2 * window.height};
}

// The box on screen around these points of the table.
Rect boundsOnScreen(const VollaryCameraPose& camera, const std::vector<glm::vec3>& points,
                    Size window)
{
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const glm::vec3 point : points) {
        const Point shown = onScreen(camera, point, window);
        minX = std::min(minX, shown.x);
        maxX = std::max(maxX, shown.x);
        minY = std::min(minY, shown.y);
        maxY = std::max(maxY, shown.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The box on screen around a die resting at `position`, as large as the die's widest extent.
Rect dieOnScreen(const VollaryCameraPose& camera, glm::vec3 position, Size window)
{
    constexpr float reach = 0.6f;
    std::vector<glm::vec3> corners;
    for (const float dx : {-reach, reach}) {
        for (const float dy : {-reach, reach}) {
            for (const float dz : {-reach, reach}) {
                corners.push_back(position + glm::vec3(dx, dy, dz));
            }
        }
    }
    return boundsOnScreen(camera, corners, window);
}

bool overlaps(const Rect& a, const Rect& b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

TEST(TableLayout, RestingDiceLieClearOfEveryPanelInEveryPresetShotThroughEveryLens)
{
    constexpr std::int64_t royalUrMode = 1;
    // The lens key's cycle, the shot's own lens first.
    const std::optional<float> lenses[] = {std::nullopt, 24.0f, 35.0f, 50.0f, 85.0f};
    int diceSeen = 0;
    for (const std::int64_t mode : {std::int64_t{0}, royalUrMode}) {
        for (std::uint64_t throwSeed = 1; throwSeed <= 6; ++throwSeed) {
            BrimmochTarvelWorld world(mode, seed + throwSeed);
            world.executeAction(0);
            for (int frame = 0;
                 frame < 2000 && world.phase() == BrimmochTarvelWorld::TurnPhase::rollingDice;
                 ++frame) {
                world.step(1.0f / 60);
            }
            for (int preset = 0; preset < 3; ++preset) {
                for (const std::optional<float> lens : lenses) {
                    world.vcam().manualLensOverrideMm = lens;
                    world.convergeCameraImmediately();
                    const VollaryCameraPose camera = world.activeCamera();
                    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
                        const VollaryHUDViewState state(world, language);
                        for (const Size window : {windowSizes.front(), minimumWindow}) {
                            const ViewLayout layout(VollaryHUDView(state, {}).body(), window);
                            const Rect visible{0, 0, window.width, window.height};
                            for (const VollaryDieBody& die : world.dice()) {
                                const Rect shown = dieOnScreen(camera, die.position, window);
                                const std::string where = "mode " + std::to_string(mode) +
                                                          ", throw " + std::to_string(throwSeed) +
                                                          ", " + camera.shotLabel + " through " +
                                                          state.lensBadge + ", " +
                                                          std::to_string(int(window.width)) + "×" +
                                                          std::to_string(int(window.height));
                                EXPECT_TRUE(visible.contains(shown)) << where;
                                for (const char* panel : {"titleBlock", "seatBadges", "iconRow",
                                                          "calloutBanner", "bottomDock"}) {
                                    const auto frame = layout.element(panel);
                                    ASSERT_TRUE(frame.has_value()) << panel;
                                    EXPECT_FALSE(overlaps(shown, frame->frame))
                                        << "a die under the " << panel << ", " << where;
                                }
                                ++diceSeen;
                            }
                        }
                    }
                }
                world.cycleCameraPreset();
            }
        }
    }
    EXPECT_EQ(diceSeen, 6 * 3 * 5 * 4 * 2 * (2 + 4));
}

TEST(TableLayout, TheDoublingCubesTopAndTheBoardShowClearOfThePanelsInEveryPresetShot)
{
    // The cube stands on the bar at the far side of the board, its value on its top face.
    constexpr float cubeHalfWidth = 0.6f * 0.95f;
    constexpr glm::vec3 cubeTop{0, 0.62f + 2 * cubeHalfWidth, -4.6f};
    const std::vector<glm::vec3> cubeTopCorners = {
        cubeTop + glm::vec3(-cubeHalfWidth, 0, -cubeHalfWidth),
        cubeTop + glm::vec3(cubeHalfWidth, 0, -cubeHalfWidth),
        cubeTop + glm::vec3(-cubeHalfWidth, 0, cubeHalfWidth),
        cubeTop + glm::vec3(cubeHalfWidth, 0, cubeHalfWidth)};
    // The playing field's corners, the outer checkers included.
    const std::vector<glm::vec3> fieldCorners = {
        {-7, 0.48f, -5.1f}, {7, 0.48f, -5.1f}, {-7, 0.48f, 5.1f}, {7, 0.48f, 5.1f}};
    constexpr int macroPreset = 1;
    const std::optional<float> lenses[] = {std::nullopt, 24.0f, 35.0f, 50.0f, 85.0f};
    const OpeningAndThrow match(0);
    BrimmochTarvelWorld world(0, seed);
    for (int preset = 0; preset < 3; ++preset) {
        for (const std::optional<float> lens : lenses) {
            world.vcam().manualLensOverrideMm = lens;
            world.convergeCameraImmediately();
            const VollaryCameraPose camera = world.activeCamera();
            for (const Size window : {windowSizes.front(), minimumWindow}) {
                const Rect visible{0, 0, window.width, window.height};
                const std::string where =
                    camera.shotLabel + fmt::format(" through {:.0f} mm, {}×{}",
                                                   camera.focalLengthMm, window.width,
                                                   window.height);
                const Rect top = boundsOnScreen(camera, cubeTopCorners, window);
                EXPECT_TRUE(visible.contains(top)) << where;
                // The macro shot is a close-up; the others show the whole field.
                if (preset != macroPreset) {
                    EXPECT_TRUE(visible.contains(boundsOnScreen(camera, fieldCorners, window)))
                        << where;
                }
                for (const BrimmochTarvelWorld* shown : {&match.opening, &match.afterThrow}) {
                    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
                        const VollaryHUDViewState state(*shown, language);
                        const ViewLayout layout(VollaryHUDView(state, {}).body(), window);
                        for (const char* panel : {"titleBlock", "seatBadges", "iconRow",
                                                  "calloutBanner", "bottomDock"}) {
                            const auto frame = layout.element(panel);
                            ASSERT_TRUE(frame.has_value()) << panel;
                            EXPECT_FALSE(overlaps(top, frame->frame))
                                << "the cube's top under the " << panel << ", " << where << ", "
                                << language.rawValue();
                        }
                    }
                }
            }
        }
        world.cycleCameraPreset();
    }
}

TEST(TableLayout, TheRoyalGameOfUrsPrimaryButtonReadsInFullAtTheDefaultWindowSize)
{
    const BrimmochTarvelWorld world(1, seed);
    const VollaryHUDViewState state(world, VollaryLanguage::english);
    const ViewLayout layout(VollaryHUDView(state, {}).body(), {1280, 800});
    const auto texts = textsInside(layout, "primaryAction");
    const auto title = std::find_if(texts.begin(), texts.end(), [&](const LayoutElement& text) {
        return text.content == state.primaryTitle;
    });
    ASSERT_NE(title, texts.end());
    EXPECT_GE(title->frame.width, title->idealWidth - 1e-6) << title->content;
}

// A host of the application over the board-game world; skips without a GPU device.
class TableHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            m_host = BrimmochTarvelApp::makeHost();
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << error.what();
        }
        m_shell.emplace([host = m_host] { return host; });
        m_shell->install();
    }

    void TearDown() override
    {
        m_shell.reset();
        m_host.reset();
        platform::MainActor::shared().runUntilIdle();
    }

    std::shared_ptr<VollaryUniversalSessionHost> m_host;
    std::optional<VollaryUniversalAppShellView> m_shell;
};

TEST_F(TableHost, TheNextRealmRematchPlaysTheNewMatchInTheRealmItChose)
{
    const auto& world = m_host->world();
    for (std::int64_t mode = 0; mode < 4; ++mode) {
        m_host->selectMode(mode);
        const std::int64_t modesRealm = world->activeRealmIndex();
        const auto realmCount = static_cast<std::int64_t>(world->realmNames().size());
        ASSERT_GE(realmCount, 2);
        m_shell->hudCallbacks().onNextRealmRematch();
        EXPECT_EQ(world->activeRealmIndex(), (modesRealm + 1) % realmCount) << "mode " << mode;
        EXPECT_EQ(world->activeModeIndex(), mode);
        EXPECT_EQ(m_host->hudState->winnerName, std::nullopt) << "a fresh match";
    }
    // A mode picked afterwards plays in that mode's own realm again.
    m_host->selectMode(1);
    EXPECT_EQ(world->activeRealmIndex(), BrimmochTarvelWorld(1, seed).activeRealmIndex());
}

TEST_F(TableHost, ASlowTableShowsTheSettledThrowOnTheStepItsDiceComeToRest)
{
    // Three frames a second: the dock must not say the dice roll while a key already acts on
    // where they came to rest.
    constexpr float slowFrame = 0.33f;
    const auto& world = m_host->world();
    for (const std::int64_t mode : {std::int64_t{0}, std::int64_t{1}}) {
        m_host->selectMode(mode);
        m_host->userExecuteAction(0);
        ASSERT_FALSE(m_host->hudState->canPrimary) << "the dice are in the air, mode " << mode;
        for (int frame = 0; frame < 100 && !world->canExecutePrimaryAction(); ++frame) {
            m_host->renderer()->onFrameStep()(slowFrame);
            platform::MainActor::shared().runUntilIdle();
        }
        ASSERT_TRUE(world->canExecutePrimaryAction()) << "mode " << mode;
        const VollaryHUDViewState& shown = m_host->hudState.get();
        EXPECT_TRUE(shown.canPrimary) << "mode " << mode;
        EXPECT_EQ(shown.bannerHeadline, world->bannerHeadline()) << "mode " << mode;
        EXPECT_EQ(shown.primaryTitle, world->primaryActionTitle()) << "mode " << mode;
        EXPECT_EQ(shown.tacticalButtons, world->tacticalButtons()) << "mode " << mode;
        EXPECT_EQ(shown.activePlayerIndex, world->activePlayerIndex()) << "mode " << mode;
    }
}

TEST_F(TableHost, TheModeSheetScrollsInAShortWindowSoDoneAndEveryCardStayReachable)
{
    m_host->showModeSheet = true;
    for (const Size window : {Size{1280, 800}, Size{960, 480}, Size{800, 360}}) {
        const Rect visible{0, 0, window.width, window.height};
        const auto sheetFrame = [&] {
            return ViewLayout(m_shell->body(), window).element("modeSheet")->frame;
        };
        ASSERT_TRUE(ViewLayout(m_shell->body(), window).element("modeSheet").has_value());
        EXPECT_TRUE(isWithin(sheetFrame(), visible)) << window.height;

        const ViewLayout top(m_shell->body(), window);
        EXPECT_TRUE(isWithin(top.element("done")->frame, sheetFrame())) << window.height;

        // Turning the wheel towards the user brings the last card into the sheet.
        const Point middle = sheetFrame().center();
        for (int turn = 0;
             turn < 40 &&
             !isWithin(ViewLayout(m_shell->body(), window).element("mode 3")->frame, sheetFrame());
             ++turn) {
            ASSERT_TRUE(ViewLayout(m_shell->body(), window).scroll(middle, -1))
                << "the sheet scrolls until its last card is shown, " << window.height;
        }
        const ViewLayout scrolled(m_shell->body(), window);
        const Rect lastCard = scrolled.element("mode 3")->frame;
        ASSERT_TRUE(isWithin(lastCard, sheetFrame())) << window.height;
        ASSERT_TRUE(scrolled.activateButton(lastCard.center()));
        EXPECT_EQ(m_host->world()->activeModeIndex(), 3);
        EXPECT_FALSE(m_host->showModeSheet.get());
        EXPECT_FALSE(ViewLayout(m_shell->body(), window).element("modeSheet").has_value());

        // Opened again, the sheet starts at its top.
        m_host->showModeSheet = true;
        EXPECT_TRUE(
            isWithin(ViewLayout(m_shell->body(), window).element("done")->frame, sheetFrame()));
    }
}

// The application's window with its stage, driven by events queued in SDL as the window system
// would queue them. Skips without a display or a GPU device.
class TableWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        std::string whyUnavailable;
        m_group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                    BrimmochTarvelApp::body(), &whyUnavailable);
        if (m_group == nullptr) {
            GTEST_SKIP() << whyUnavailable;
        }
        m_host = m_group->shell().host();
        // Whatever the window system queued while the window opened.
        pollStageEvents();
    }

    void TearDown() override
    {
        m_group.reset();
        platform::MainActor::shared().runUntilIdle();
    }

    // A vertical drag over the empty stage of `distance` points in `steps` moves, `stepMs`
    // apart, queued in full as the window system would queue it, then handled in one go
    // `lateByMs` after it ended, as after a slow frame.
    void dragInOneBurst(int distance, int steps, int stepMs, int lateByMs)
    {
        using platform::window::WindowEventKind;
        const Point start = stagePoint();
        const auto queue = [&](WindowEventKind kind, double y, int millisecondsAgo) {
            platform::window::WindowEvent event;
            event.kind = kind;
            event.x = start.x;
            event.y = y;
            ASSERT_TRUE(queuePointerEvent(event, std::chrono::milliseconds(millisecondsAgo)));
        };
        const int span = steps * stepMs;
        queue(WindowEventKind::pointerDown, start.y, span + lateByMs);
        for (int step = 1; step <= steps; ++step) {
            queue(WindowEventKind::pointerMoved, start.y + double(distance * step) / steps,
                  span + lateByMs - step * stepMs);
        }
        queue(WindowEventKind::pointerUp, start.y + distance, lateByMs);
        handleQueuedEvents();
    }

    void handleQueuedEvents()
    {
        for (const StageEvent& event : pollStageEvents()) {
            m_group->handle(event);
        }
    }

    // A point of the stage between the top bar and the banner, away from every HUD panel.
    Point stagePoint()
    {
        const Rect stage = m_group->layer().element("stage")->frame;
        return {stage.minX() + 40, stage.center().y - 120};
    }

    // A pointer or wheel event at `at`, handled at once.
    void send(StageEvent::Kind kind, Point at, float wheelLines = 0)
    {
        auto event = StageEvent::ofKind(kind);
        event.x = at.x;
        event.y = at.y;
        event.scrollingDeltaY = wheelLines;
        m_group->handle(event);
    }

    void key(std::int32_t scancode)
    {
        auto event = StageEvent::ofKind(StageEvent::Kind::keyDown);
        event.key.scancode = scancode;
        m_group->handle(event);
    }

    std::unique_ptr<WindowGroup> m_group;
    std::shared_ptr<VollaryUniversalSessionHost> m_host;
};

TEST_F(TableWindow, ASlowDragHandledInOneBurstAfterASlowFrameDoesNotThrow)
{
    ASSERT_TRUE(m_host->world()->canExecutePrimaryAction());
    const float pitchBefore = m_host->world()->orbitPitch();
    // 120 points down over 1.2 seconds, handled all at once 500 ms after it ended.
    dragInOneBurst(-120, 12, 100, 500);
    EXPECT_NE(m_host->world()->orbitPitch(), pitchBefore) << "the drag reached the stage";
    EXPECT_EQ(m_host->turnPacketCounter(), 0) << "a slow drag is no flick";

    // The same drag made in 60 ms is a flick, also when it is handled as late.
    dragInOneBurst(-120, 6, 10, 500);
    EXPECT_EQ(m_host->turnPacketCounter(), 1) << "a fast flick throws";
}

TEST_F(TableWindow, EscapeAndAPressAroundTheSheetCloseItAndTheWheelLeavesTheTable)
{
    const auto orbit = [&] {
        return m_host->world()->orbitDistance();
    };
    const auto wheel = [&](Point at, float lines) {
        send(StageEvent::Kind::scroll, at, lines);
    };

    m_host->showModeSheet = true;
    const Rect sheet = m_group->layer().element("modeSheet")->frame;
    const float orbitBefore = orbit();
    wheel(sheet.center(), 3);
    wheel({4, 4}, -3);
    EXPECT_EQ(orbit(), orbitBefore) << "the table behind the sheet keeps its distance";
    key(VollaryInteractiveMTKView::keySpace);
    EXPECT_EQ(m_host->turnPacketCounter(), 0) << "the keys belong to the sheet";

    key(escapeScancode);
    EXPECT_FALSE(m_host->showModeSheet.get());

    m_host->showModeSheet = true;
    const auto press = [&](Point at) {
        send(StageEvent::Kind::pointerDown, at);
        send(StageEvent::Kind::pointerUp, at);
    };
    press({sheet.minX() + 8, sheet.minY() + 8});
    EXPECT_TRUE(m_host->showModeSheet.get()) << "a press on the sheet keeps it";
    const std::int64_t modeBefore = m_host->world()->activeModeIndex();
    press({sheet.minX() - 10, sheet.center().y});
    EXPECT_FALSE(m_host->showModeSheet.get()) << "a press around it closes it";
    EXPECT_EQ(m_host->world()->activeModeIndex(), modeBefore);

    wheel(sheet.center(), 3);
    EXPECT_LT(orbit(), orbitBefore) << "without a sheet the wheel zooms the table";
}

} // namespace

TEST_F(TableWindow, TheModeSheetShowsTheTableLinksStatusAsItChanges)
{
    // The link's status changes without the host, and an idle table publishes nothing else.
    m_host->showModeSheet = true;
    const auto captionShown = [&](const std::string& words) {
        const std::vector<LayoutElement> elements = m_group->layer().elements();
        return std::any_of(elements.begin(), elements.end(), [&](const LayoutElement& element) {
            return element.kind == ElementKind::text && element.isInside("sharePlayCard") &&
                   element.content == words;
        });
    };
    ASSERT_TRUE(m_group->layer().element("sharePlayCard").has_value());
    const std::string waiting = "Waiting for the other table";
    ASSERT_FALSE(captionShown(waiting));
    m_host->sharePlay().statusBanner = waiting;
    EXPECT_TRUE(captionShown(waiting));
}
