#include "SessionHostFixture.h"

#include "engine/render/FrameTiming.h"

#include "TallowickCreatorStudio/Haptics/TeskWeaponCoreHapticsV1250.h"
#include "TallowickCreatorStudio/Juice/TeskGameFeelJuiceControllerV1030.h"

#include "platform/core/MainActor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::int64_t countOf(const std::vector<std::string>& journal, const std::string& entry)
{
    return std::count(journal.begin(), journal.end(), entry);
}

} // namespace

class SessionHostFrameStep : public SessionHostFixture {
protected:
    void SetUp() override
    {
        SessionHostFixture::SetUp();
        if (m_host == nullptr) {
            return;
        }
        m_hudSubscription =
            m_host->hudState.subscribe([this](const VollaryHUDViewState&) { ++m_hudPublications; });
    }

    // Hands the turn to the computer's seat (seat 1 of the versus mode).
    void passTurnToComputer()
    {
        m_host->userExecuteAction(0);
        ASSERT_EQ(m_world->activePlayerIndex(), 1);
        ASSERT_FALSE(m_world->playerBadges()[1].isHuman);
        m_world->journal.clear();
        m_hudPublications = 0;
    }

    platform::Subscription m_hudSubscription;
    int m_hudPublications = 0;
};

TEST_F(SessionHostFrameStep, StepsTheWorldAndTheJuiceOnlyAfterTheDrawThatAskedForIt)
{
    // A slow frame reaches both whole, up to the longest the renderer hands on.
    float elapsed = 0;
    for (const float dt : {0.02f, 0.33f, FrameTiming::longestFrameStepSeconds}) {
        m_world->journal.clear();
        const double juiceBefore = m_host->juice().elapsed();
        m_host->renderer()->onFrameStep()(dt);
        EXPECT_EQ(countOf(m_world->journal, "step"), 0)
            << "the step is queued, not run in the draw";
        platform::MainActor::shared().runUntilIdle();
        ASSERT_FALSE(m_world->journal.empty());
        EXPECT_EQ(m_world->journal.front(), "step");
        EXPECT_EQ(countOf(m_world->journal, "step"), 1);
        elapsed += dt;
        EXPECT_NEAR(m_world->inner.elapsedSeconds(), elapsed, 1e-5f) << dt;
        EXPECT_NEAR(m_host->juice().elapsed() - juiceBefore, dt, 1e-6) << dt;
    }
}

TEST_F(SessionHostFrameStep, AGrownCueCounterIsAdoptedAndSoundsOnceWithAHapticTapAndARefresh)
{
    const std::int64_t tapsBefore = TeskWeaponCoreHapticsV1250::shared().triggeredCount();
    m_world->extraSoundEvents = 3;
    tickFrame(0.016f);
    EXPECT_EQ(m_host->observedSoundCount(), 3);
    EXPECT_TRUE(m_host->synthesizer().synthReady());
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore + 1);
    EXPECT_EQ(m_hudPublications, 1);

    // Nothing new: no cue, no tap, no refresh.
    tickFrame(0.016f);
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore + 1);
    EXPECT_EQ(m_hudPublications, 1);
}

TEST_F(SessionHostFrameStep, WhileMutedAGrownCounterStillTapsAndRefreshesButMakesNoSound)
{
    m_host->toggleMute();
    const std::int64_t tapsBefore = TeskWeaponCoreHapticsV1250::shared().triggeredCount();
    m_hudPublications = 0;
    m_world->extraSoundEvents = 1;
    tickFrame(0.016f);
    EXPECT_EQ(m_host->observedSoundCount(), 1);
    EXPECT_FALSE(m_host->synthesizer().synthReady());
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore + 1);
    EXPECT_EQ(m_hudPublications, 1);
}

TEST_F(SessionHostFrameStep, TheComputerSeatActsOnceAfterUninterrupted062Seconds)
{
    passTurnToComputer();
    // The cue of the action taken above is adopted on the first tick.
    tickFrame(0.3f);
    tickFrame(0.3f);
    EXPECT_EQ(countOf(m_world->journal, "executeAction 0"), 0);
    EXPECT_NEAR(m_host->aiThinkTimer(), 0.6f, 1e-6f);
    EXPECT_EQ(m_world->activePlayerIndex(), 1);

    const std::int64_t turnsBefore = m_host->turnPacketCounter();
    tickFrame(0.05f);
    EXPECT_EQ(countOf(m_world->journal, "executeAction 0"), 1);
    EXPECT_EQ(m_world->inner.acceptedActionCount(), 2);
    EXPECT_EQ(m_world->activePlayerIndex(), 0);
    EXPECT_EQ(m_host->aiThinkTimer(), 0.0f);
    EXPECT_EQ(m_host->turnPacketCounter(), turnsBefore) << "the computer's move is not sent";

    // The human seat is to move: the wait stays at 0.
    tickFrame(1.0f);
    EXPECT_EQ(m_host->aiThinkTimer(), 0.0f);
    EXPECT_EQ(countOf(m_world->journal, "executeAction 0"), 1);
}

TEST_F(SessionHostFrameStep, AFrameInWhichTheComputerCannotActRestartsItsWait)
{
    passTurnToComputer();
    tickFrame(0.5f);
    EXPECT_NEAR(m_host->aiThinkTimer(), 0.5f, 1e-6f);
    m_world->inner.forcePrimaryActionAvailability(false);
    tickFrame(0.016f);
    EXPECT_EQ(m_host->aiThinkTimer(), 0.0f);
    m_world->inner.forcePrimaryActionAvailability(std::nullopt);
    tickFrame(0.5f);
    EXPECT_EQ(countOf(m_world->journal, "executeAction 0"), 0) << "0.5 s since the interruption";
    tickFrame(0.15f);
    EXPECT_EQ(countOf(m_world->journal, "executeAction 0"), 1);
}

TEST_F(SessionHostFrameStep, TheComputerNeverActsOnceTheMatchIsWon)
{
    // Six accepted actions end the match with the computer's seat still to move.
    for (std::int64_t action = 0; action < TestWorld::actionsPerMatch; ++action) {
        ASSERT_TRUE(m_world->inner.executeAction(0));
    }
    ASSERT_TRUE(m_world->winnerHeadlineName().has_value());
    ASSERT_EQ(m_world->activePlayerIndex(), 1);
    m_world->inner.forcePrimaryActionAvailability(true);
    m_world->journal.clear();
    for (int frame = 0; frame < 10; ++frame) {
        tickFrame(0.2f);
    }
    EXPECT_EQ(countOf(m_world->journal, "executeAction 0"), 0);
    EXPECT_EQ(m_host->aiThinkTimer(), 0.0f);
}

TEST_F(SessionHostFrameStep, EveryEighthStepPublishesWhatChangedAndLeavesAnIdleHUDAlone)
{
    // Seat 0 is human and nothing sounds. Every snapshot reads the title once.
    int hostChanges = 0;
    const platform::Subscription counting =
        m_host->objectWillChange.connect([&hostChanges] { ++hostChanges; });
    m_world->journal.clear();
    for (int frame = 1; frame <= 16; ++frame) {
        tickFrame(0.016f);
    }
    EXPECT_EQ(countOf(m_world->journal, "gameDisplayTitle"), 2) << "the refresh looks";
    EXPECT_EQ(m_hudPublications, 0) << "and finds nothing new to show";
    EXPECT_EQ(hostChanges, 0) << "so nothing is laid out again";

    // The world turns to a shot with another lens by itself: only the refresh shows it.
    const std::string badgeBefore = m_host->hudState->lensBadge;
    m_world->inner.cycleCameraPreset();
    std::vector<int> publicationsAfterFrame;
    for (int frame = 17; frame <= 24; ++frame) {
        tickFrame(0.016f);
        publicationsAfterFrame.push_back(m_hudPublications);
    }
    EXPECT_EQ(publicationsAfterFrame[6], 0);
    EXPECT_EQ(publicationsAfterFrame[7], 1);
    EXPECT_NE(m_host->hudState->lensBadge, badgeBefore);
    EXPECT_EQ(m_host->uiTick(), 0);
}

TEST_F(SessionHostFrameStep, WhatTheKeysActOnIsShownOnTheFrameItChanges)
{
    // A throw that comes to rest, or a turn that passes with it, is the world's own doing in
    // its step, with no sound and no action of the host's; on a slow frame waiting for the
    // eighth step would leave the old state on screen for seconds.
    tickFrame(0.016f);
    m_hudPublications = 0;

    m_world->inner.forcePrimaryActionAvailability(false);
    tickFrame(0.33f);
    EXPECT_EQ(m_hudPublications, 1);
    EXPECT_FALSE(m_host->hudState->canPrimary);
    tickFrame(0.33f);
    EXPECT_EQ(m_hudPublications, 1) << "nothing changed since";

    m_world->inner.forcePrimaryActionAvailability(std::nullopt);
    tickFrame(0.33f);
    EXPECT_EQ(m_hudPublications, 2);
    EXPECT_TRUE(m_host->hudState->canPrimary);

    ASSERT_TRUE(m_world->inner.executeAction(0));
    m_world->extraSoundEvents -= 1;
    tickFrame(0.33f);
    EXPECT_EQ(m_hudPublications, 3);
    EXPECT_EQ(m_host->hudState->activePlayerIndex, 1);
    EXPECT_EQ(m_host->hudState->bannerHeadline, m_world->bannerHeadline());
}

TEST_F(SessionHostFrameStep, ReleasedHostIgnoresQueuedAndLaterFrameSteps)
{
    const auto renderer = m_host->renderer();
    const auto frameStep = renderer->onFrameStep();
    frameStep(0.016f);
    m_host.reset();
    m_world->journal.clear();
    platform::MainActor::shared().runUntilIdle();
    EXPECT_EQ(countOf(m_world->journal, "step"), 0);
}
