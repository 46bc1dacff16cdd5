/*
 * Tests the engine against real SDL. With no joystick attached, no engine is made and no subsystem
 * reference is left held. With a virtual rumble controller, a pattern becomes one rumble command
 * that SDL ends after its duration. The last two tests check that a player does nothing once its
 * engine has been destroyed, or once SDL has been quit before the engine goes. Tests skip when a
 * joystick is attached or when SDL cannot attach a virtual controller.
 */
#include "platform/haptics/HapticEngine.h"

#include "VirtualRumbleController.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>

using namespace platform::haptics;

namespace {

HapticPattern pattern(float intensity, float sharpness, double duration)
{
    // Dereferencing make()'s result is valid here only because the event starts at 0 and the
    // callers pass finite, non-negative durations.
    return *HapticPattern::make({HapticEvent{HapticEventType::hapticContinuous,
                                             {{HapticEventParameterID::hapticIntensity, intensity},
                                              {HapticEventParameterID::hapticSharpness, sharpness}},
                                             0.0,
                                             duration}});
}

} // namespace

TEST(HapticEngine, WithoutAControllerThereIsNoEngine)
{
    // The joystick subsystem must start uninitialised, because the final check relies on every
    // reference having been given back.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    const int joysticks = SDL_NumJoysticks();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // A real joystick would make the results depend on the machine's hardware, so the test skips.
    if (joysticks > 0) {
        GTEST_SKIP() << "a joystick is attached to this machine";
    }

    EXPECT_FALSE(HapticEngine::capabilitiesForHardware().supportsHaptics);
    EXPECT_EQ(HapticEngine::make(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u) << "SDL's subsystem reference was given back";
}

TEST(HapticEngine, PlaysPatternsAsRumbleOnAVirtualController)
{
    VirtualRumbleController controller;
    if (!controller.isAttached()) {
        GTEST_SKIP() << "SDL cannot attach a virtual game controller here";
    }
    EXPECT_TRUE(HapticEngine::capabilitiesForHardware().supportsHaptics);
    const std::shared_ptr<HapticEngine> engine = HapticEngine::make();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->controllerCount(), 1u);

    const auto player = engine->makePlayer(pattern(1.0f, 0.8f, 0.05));
    // The engine begins stopped, so this first start fails and nothing reaches the controller.
    EXPECT_FALSE(player->start(HapticPatternPlayer::timeImmediate)) << "engine not started";
    EXPECT_TRUE(controller.rumbles().empty());

    ASSERT_TRUE(engine->start());
    EXPECT_FALSE(player->start(0.5)) << "only immediate starts";
    const std::uint32_t startedAt = VirtualRumbleController::milliseconds();
    ASSERT_TRUE(player->start(HapticPatternPlayer::timeImmediate));
    ASSERT_EQ(controller.rumbles().size(), 1u);
    // For intensity 1 and sharpness 0.8, 0.2 × 65535 rounds to 13107 and 0.8 × 65535 to 52428.
    EXPECT_EQ(controller.rumbles()[0].lowFrequency, 13107);
    EXPECT_EQ(controller.rumbles()[0].highFrequency, 52428);

    // SDL ends the rumble once its 50 ms have passed, and not before: an update that surely
    // came earlier leaves it running.
    VirtualRumbleController::update();
    // The early-end check runs only when the update surely came before 50 ms had passed, so a slow
    // machine cannot fail it.
    if (VirtualRumbleController::milliseconds() - startedAt < 50) {
        EXPECT_EQ(controller.rumbles().size(), 1u) << "ended too early";
    }
    // The second recorded rumble is SDL's stop, with both motors at zero; the long timeout allows
    // for slow machines.
    ASSERT_TRUE(controller.waitForRumbles(2, std::chrono::seconds(60)));
    ASSERT_EQ(controller.rumbles().size(), 2u);
    EXPECT_EQ(controller.rumbles()[1].lowFrequency, 0);
    EXPECT_EQ(controller.rumbles()[1].highFrequency, 0);
    // The gap between the two recorded rumbles is at least the pattern's 50 ms duration.
    EXPECT_GE(controller.rumbles()[1].milliseconds - controller.rumbles()[0].milliseconds, 50u);

    engine->stop();
    EXPECT_FALSE(player->start(HapticPatternPlayer::timeImmediate));
}

TEST(HapticEngine, APlayerOutlivingItsEngineDoesNothing)
{
    VirtualRumbleController controller;
    if (!controller.isAttached()) {
        GTEST_SKIP() << "SDL cannot attach a virtual game controller here";
    }
    std::shared_ptr<HapticPatternPlayer> player;
    {
        const auto engine = HapticEngine::make();
        ASSERT_TRUE(engine);
        engine->start();
        // The engine goes out of scope here, leaving the player's weak pointer expired.
        player = engine->makePlayer(pattern(0.5f, 0.5f, 0.1));
    }
    EXPECT_FALSE(player->start(HapticPatternPlayer::timeImmediate));
}

TEST(HapticEngine, OutlivesSDLShuttingDownFirst)
{
    std::shared_ptr<HapticEngine> engine;
    std::shared_ptr<HapticPatternPlayer> player;
    {
        // The controller's destructor also runs after SDL_Quit, and its own SDL_WasInit check
        // makes it do nothing.
        VirtualRumbleController controller;
        if (!controller.isAttached()) {
            GTEST_SKIP() << "SDL cannot attach a virtual game controller here";
        }
        engine = HapticEngine::make();
        ASSERT_TRUE(engine);
        engine->start();
        player = engine->makePlayer(pattern(0.5f, 0.5f, 0.1));
        // The application quits SDL at the end of main, before the shared player goes.
        SDL_Quit();
    }
    // With SDL quit, the engine's SDL_WasInit guard makes start return false. reset() then runs
    // the destructor, which must not close controllers that SDL has already closed.
    EXPECT_FALSE(player->start(HapticPatternPlayer::timeImmediate));
    engine.reset();
}
