/*
 * Checks what building a session host sets up: the order of the world's first reads, the callbacks
 * installed on the renderer and the share-play coordinator, and the starting state of the HUD and
 * toggles. It also checks that telemetry starts between the first and the closing title read. A
 * factory that yields no GPU device must stop construction before the world is touched. The calls
 * of interest are picked out of the world's journal with a local prefix filter.
 */
#include "SessionHostFixture.h"

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"
#include "telemetry/TallowickTelemetry.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Keeps each entry that begins with any of the prefixes, in journal order and with duplicates
// kept. An empty prefix list keeps nothing.
std::vector<std::string> entriesStartingWith(const std::vector<std::string>& journal,
                                             const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& entry : journal) {
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](const std::string& prefix) { return entry.starts_with(prefix); })) {
            kept.push_back(entry);
        }
    }
    return kept;
}

} // namespace

using SessionHostConstruction = SessionHostFixture;

TEST_F(SessionHostConstruction, BuildsTheRendererBeforeTheSnapshotAndInstallsItsCallbacks)
{
    ASSERT_NE(m_host->renderer(), nullptr);
    const auto order =
        entriesStartingWith(m_world->journal, {"activeEnvironment", "gameDisplayTitle"});
    // At least three entries are needed: the palette read and the two title reads named below.
    // Other title reads may come between them.
    ASSERT_GE(order.size(), 3u);
    // The renderer bakes the terrain from the palette; then the first snapshot and the closing
    // refresh read the title.
    EXPECT_EQ(order[0], "activeEnvironment");
    EXPECT_EQ(order[1], "gameDisplayTitle");
    EXPECT_EQ(order.back(), "gameDisplayTitle");

    // A std::function converts to true only when a target is set, so these two checks show that
    // construction installed both handlers.
    EXPECT_TRUE(static_cast<bool>(m_host->renderer()->onFrameStep()));
    EXPECT_TRUE(static_cast<bool>(m_host->sharePlay().onPacketReceived));
    EXPECT_EQ(m_host->hudState->language, VollaryLanguage::detectPreferred());
    EXPECT_FALSE(m_host->tabletopFlip.get());
    EXPECT_FALSE(m_host->muted.get());
    EXPECT_FALSE(m_host->simulcam.get());
    EXPECT_FALSE(m_host->showModeSheet.get());
    EXPECT_EQ(m_host->observedSoundCount(), 0);
    EXPECT_EQ(m_host->turnPacketCounter(), 0);
    EXPECT_FALSE(m_host->synthesizer().synthReady()) << "the cue engine is wired by the first cue";
}

// Each test runs in a process of its own, so telemetry has not been started before this host.
TEST(SessionHostStart, FirstSnapshotPrecedesTelemetryStartWhichPrecedesTheRefresh)
{
    // A process of its own: telemetry has not been started by any host before this one.
    auto recording = std::make_shared<RecordingWorld>();
    // Captures the raw pointer rather than the shared_ptr, so the world does not keep itself alive
    // through its own probe. It tags the title entry just journaled, which is back() here, with
    // whether telemetry had started at that read.
    recording->probe = [recording = recording.get()](const std::string& call) {
        if (call != "gameDisplayTitle") {
            return;
        }
        const auto& telemetry = telemetry::TallowickTelemetry::shared();
        recording->journal.back() +=
            telemetry.isStarted() ? " after telemetry" : " before telemetry";
    };
    std::string whyUnavailable;
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        GTEST_SKIP() << "No GPU device: " << whyUnavailable;
    }
    VollaryVaultSpec spec;
    spec.vaultSubfolderName = "SessionHostStartVault";
    auto host = VollaryUniversalSessionHost::make("sessionhoststart", recording, spec,
                                                  [&] { return device; });
    const auto titles = entriesStartingWith(recording->journal, {"gameDisplayTitle"});
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles.front(), "gameDisplayTitle before telemetry");
    EXPECT_EQ(titles.back(), "gameDisplayTitle after telemetry");

    const auto& telemetry = telemetry::TallowickTelemetry::shared();
    EXPECT_EQ(telemetry.appSlug(), "sessionhoststart");
    EXPECT_EQ(telemetry.appVersion(), "1.0");
    ASSERT_FALSE(telemetry.events().empty());
    EXPECT_EQ(telemetry.events().back().kind(),
              telemetry::TallowickTelemetryEvent::Kind::onboardingComplete);
    EXPECT_EQ(TeskSoundTesk4AdaptiveMusicEngineV950::shared().currentState(),
              TeskMusicIntensityStateV950::ambientExploration);
    // The host is released before the device is waited on, so any GPU work the host submitted
    // finishes before the test returns.
    host.reset();
    device->waitUntilIdle();
}

TEST(SessionHostStart, CannotStartWithoutAGPUDevice)
{
    auto world = std::make_shared<RecordingWorld>();
    // A factory that yields no device makes construction throw. The check below shows the throw
    // comes before the world's palette or title is read.
    EXPECT_THROW(VollaryUniversalSessionHost::make("sessionhoststart", world, VollaryVaultSpec{},
                                                   [] { return nullptr; }),
                 std::runtime_error);
    EXPECT_TRUE(
        entriesStartingWith(world->journal, {"activeEnvironment", "gameDisplayTitle"}).empty())
        << "nothing reached the world";
}
