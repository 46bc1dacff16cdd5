// One slow frame at the table as the application builds it: the renderer's bound on the frame
// time, the host's queued step, the board-game world with its flying dice and its camera, and
// the game feel. Each advances by the frame's wall-clock time, neither by one step of the
// world's bound (which would be slow motion) nor by more, and the step runs only after the
// draw that measured the frame has returned.

#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/FrameTiming.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "TallowickCreatorStudio/Juice/TeskGameFeelJuiceControllerV1030.h"

#include "platform/core/MainActor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

bool sameFlight(const std::vector<VollaryDieBody>& a, const std::vector<VollaryDieBody>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const VollaryDieBody& x, const VollaryDieBody& y) {
                          return x.position == y.position && x.velocity == y.velocity &&
                                 x.orientation == y.orientation;
                      });
}

// Steps `reference` in frames of 1/60 s until its dice fly as `dice` do; how many frames that
// took, or -1 when a second of them never got there.
int sixtiethsUntil(BrimmochTarvelWorld& reference, const std::vector<VollaryDieBody>& dice)
{
    for (int frames = 0; frames <= 60; ++frames) {
        if (sameFlight(reference.dice(), dice)) {
            return frames;
        }
        reference.step(1.0f / 60);
    }
    return -1;
}

} // namespace

TEST(SlowFrame, MovesTheWorldTheDiceTheCameraAndTheJuiceByItsWallClockTime)
{
    // A slow machine's frame passes the renderer whole; a stall is cut to the renderer's bound,
    // which is then flown whole too.
    for (const double measured : {0.33, 0.9}) {
        const float frame = FrameTiming::frameStepSeconds(measured);
        SCOPED_TRACE(frame);
        ASSERT_EQ(frame, std::min(float(measured), FrameTiming::longestFrameStepSeconds));
        std::shared_ptr<VollaryUniversalSessionHost> host;
        try {
            host = BrimmochTarvelApp::makeHost();
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << error.what();
        }
        ASSERT_NE(host->renderer(), nullptr);
        auto& world = dynamic_cast<BrimmochTarvelWorld&>(*host->world());
        // The same table beside it, flown at sixty frames a second.
        BrimmochTarvelWorld reference(0, BrimmochTarvelApp::firstMatchSeed);
        host->userExecuteAction(0);
        ASSERT_TRUE(reference.executeAction(0));
        ASSERT_EQ(world.phase(), BrimmochTarvelWorld::TurnPhase::rollingDice);
        ASSERT_TRUE(sameFlight(world.dice(), reference.dice()));
        TeskGameFeelJuiceControllerV1030& juice = host->juice();
        juice.triggerImpact(1.0, 0.0, std::nullopt, 0, glm::dvec2(0.5));

        const float clockBefore = world.elapsedSeconds();
        const double juiceBefore = juice.elapsed();
        const glm::vec3 eyeBefore = world.activeCamera().eye;
        ASSERT_EQ(eyeBefore, reference.activeCamera().eye);

        host->renderer()->onFrameStep()(frame);
        EXPECT_EQ(world.elapsedSeconds(), clockBefore) << "the step waits until the draw is done";
        EXPECT_EQ(juice.elapsed(), juiceBefore);
        platform::MainActor::shared().runUntilIdle();

        EXPECT_NEAR(world.elapsedSeconds() - clockBefore, frame, 1e-5f);
        EXPECT_NEAR(juice.elapsed() - juiceBefore, frame, 1e-6);
        EXPECT_NEAR(juice.trauma.get(), std::max(0.85 - 1.9 * frame, 0.0), 1e-6);
        // The dice fly in whole sixtieths, so they are within one of the frame's time.
        const int sixtieths = sixtiethsUntil(reference, world.dice());
        EXPECT_NEAR(sixtieths, frame * 60, 1.0);
        // The camera has closed on the dice as a table at sixty frames a second does in the same
        // time; one 0.05 s step would have left most of the way to go.
        const glm::vec3 eyeAtSixty = reference.activeCamera().eye;
        EXPECT_LT(glm::length(world.activeCamera().eye - eyeAtSixty),
                  0.1f * glm::length(eyeBefore - eyeAtSixty));

        host.reset();
        platform::MainActor::shared().runUntilIdle();
    }
}
