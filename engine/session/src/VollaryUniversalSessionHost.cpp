#include "engine/session/VollaryUniversalSessionHost.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "engine/session/StageDevice.h"
#include "engine/session/shareplay/SharedMatchReferee.h"
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/world/VollaryMatchKeeping.h"

#include "TallowickCreatorStudio/Haptics/TeskWeaponCoreHapticsV1250.h"
#include "TallowickCreatorStudio/Juice/TeskGameFeelJuiceControllerV1030.h"
#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"
#include "telemetry/TallowickTelemetry.h"

#include "platform/audio/AudioPlayerNode.h"
#include "platform/core/MainActor.h"
#include "platform/gpu/Device.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>
#include <variant>

namespace {

std::shared_ptr<platform::gpu::Device>
requireDevice(const VollaryUniversalSessionHost::DeviceFactory& makeDevice)
{
    auto device = makeDevice ? makeDevice() : nullptr;
    if (device == nullptr) {
        throw std::runtime_error("The tabletop cannot start: this system has no Vulkan 1.3 GPU "
                                 "device with dynamic rendering.");
    }
    return device;
}

std::int64_t secondsSince1970()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The score every host starts with.
constexpr TeskMusicIntensityStateV950 startingScore =
    TeskMusicIntensityStateV950::ambientExploration;

} // namespace

void VollaryUniversalSessionHost::prepareStart(platform::WorkerQueue& queue)
{
    TeskSoundTesk4AdaptiveMusicEngineV950::shared().synthesizeScoreAhead(startingScore, queue);
}

std::shared_ptr<VollaryUniversalSessionHost>
VollaryUniversalSessionHost::make(std::string_view appTelemetrySlug,
                                  std::shared_ptr<VollaryPlayableGameWorld> world,
                                  VollaryVaultSpec vaultSpec)
{
    return make(appTelemetrySlug, std::move(world), std::move(vaultSpec),
                &StageDevice::makeSystemDefault);
}

std::shared_ptr<VollaryUniversalSessionHost>
VollaryUniversalSessionHost::make(std::string_view appTelemetrySlug,
                                  std::shared_ptr<VollaryPlayableGameWorld> world,
                                  VollaryVaultSpec vaultSpec, const DeviceFactory& makeDevice)
{
    auto host = std::make_shared<VollaryUniversalSessionHost>(
        ConstructionToken{}, appTelemetrySlug, std::move(world), std::move(vaultSpec), makeDevice);
    // The callbacks hold the host weakly, which needs the finished shared object.
    host->installCallbacks();
    TeskSoundTesk4AdaptiveMusicEngineV950::shared().startAdaptiveScore(startingScore, false);
    host->syncHUD();
    return host;
}

VollaryUniversalSessionHost::VollaryUniversalSessionHost(
    ConstructionToken, std::string_view appTelemetrySlug,
    std::shared_ptr<VollaryPlayableGameWorld> world, VollaryVaultSpec vaultSpec,
    const DeviceFactory& makeDevice)
    : m_sharePlay(VollarySharePlayCoordinator::make())
    , m_juice(std::make_unique<TeskGameFeelJuiceControllerV1030>())
    , language(*this, VollaryLanguage::detectPreferred())
    , m_device(requireDevice(makeDevice))
    , m_vault(std::make_shared<VollaryMeshVault>(m_device, std::move(vaultSpec)))
    , m_world(std::move(world))
    , m_matchKeeping(dynamic_cast<VollaryMatchKeeping*>(m_world.get()))
    , m_renderer(VollaryMetal4Renderer::make(m_device, m_world, m_vault))
    , hudState(*this, VollaryHUDViewState(*m_world, language))
{
    auto& telemetry = telemetry::TallowickTelemetry::shared();
    telemetry.start(appTelemetrySlug, std::string(telemetryVersion),
                    telemetry::TallowickTelemetry::defaultHubBaseURL());
    telemetry.track(telemetry::TallowickTelemetryEvent::onboardingComplete());
}

VollaryUniversalSessionHost::~VollaryUniversalSessionHost()
{
    // The renderer may outlive the host through a frame in flight; it must not call back.
    if (m_renderer != nullptr) {
        m_renderer->setOnFrameStep({});
    }
}

void VollaryUniversalSessionHost::installCallbacks()
{
    const std::weak_ptr<VollaryUniversalSessionHost> weakSelf = weak_from_this();
    if (m_renderer != nullptr) {
        // Queued rather than run inline, so that the step follows the draw that asked for it
        // and each frame shows the state the previous step left.
        m_renderer->setOnFrameStep([weakSelf](float dt) {
            platform::MainActor::shared().post([weakSelf, dt] {
                if (const auto self = weakSelf.lock()) {
                    self->stepFrame(dt);
                }
            });
        });
    }
    m_sharePlay->onPacketReceived = [weakSelf](const VollarySharePlayPacket& packet) {
        if (const auto self = weakSelf.lock()) {
            self->receivePacket(packet);
        }
    };
    m_sharePlay->onSessionMatchReset = [weakSelf](const VollarySharePlayPacket& packet) {
        if (const auto self = weakSelf.lock()) {
            self->startSharedMatch(packet);
        }
    };
    m_tableLinkNotice.watch(*m_sharePlay, [weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->syncHUD();
        }
    });
    m_sharePlay->isMatchInProgress = [weakSelf] {
        const auto self = weakSelf.lock();
        // A match kept for a partner that comes back goes on rather than make way.
        return self && self->m_actionsThisMatch > 0 &&
               !self->m_world->winnerHeadlineName().has_value() && !self->hasMatchToResume();
    };
}

void VollaryUniversalSessionHost::stepFrame(float dt)
{
    m_world->step(dt);
    m_juice->step(static_cast<double>(dt));
    m_tableLinkNotice.step(dt);
    endSharedMatchOfAnOverduePartner();
    startThePartnersMatchAtTheTurnsEnd();

    const std::int64_t soundCount = m_world->soundCueCounter();
    if (m_observedSoundCount < soundCount) {
        m_observedSoundCount = soundCount;
        playMusicalCue(m_world->lastSoundCueKind());
        TeskWeaponCoreHapticsV1250::shared().play(TeskWeaponHapticSignatureV1250::mk18CrispSear);
        syncHUD();
    }

    const std::int64_t seat = m_world->activePlayerIndex();
    const auto badges = m_world->playerBadges();
    const bool computerMayAct = !m_world->winnerHeadlineName().has_value() && seat >= 0 &&
                                seat < static_cast<std::int64_t>(badges.size()) &&
                                !badges[static_cast<std::size_t>(seat)].isHuman &&
                                m_world->canExecutePrimaryAction();
    if (computerMayAct) {
        m_aiThinkTimer += dt;
        if (m_aiThinkTimer >= computerSeatThinkSeconds) {
            m_aiThinkTimer = 0;
            // In a shared match the hosting table plays the computer for both tables and the
            // joining table's referee refuses; a throw lands once the partner's share comes.
            SharedMatchReferee* const referee = activeReferee();
            if (referee == nullptr) {
                const std::uint64_t rngBefore = m_world->rngState();
                if (m_world->executeAction(0)) {
                    m_actionsThisMatch += 1;
                    keepPlayingTheKeptMatch(seat, 0, rngBefore);
                }
                playMusicalCue(0);
                syncHUD();
            } else if (const SharedMatchReferee::Outcome outcome = referee->playComputerAction();
                       outcome != SharedMatchReferee::Outcome::refused) {
                if (outcome == SharedMatchReferee::Outcome::played) {
                    m_actionsThisMatch += 1;
                }
                playMusicalCue(0);
                syncHUD();
            }
        }
    } else {
        m_aiThinkTimer = 0;
    }

    // The world changes what the keys act on by itself too (a throw comes to rest, a turn
    // passes with it), and a key pressed then must not meet an older state than the one shown.
    if (keyFacingState() != m_keyFacingStateShown) {
        syncHUD();
    }

    m_uiTick += 1;
    if (m_uiTick >= framesPerPeriodicHUDRefresh) {
        m_uiTick = 0;
        refreshHUDWhenChanged();
    }
}

void VollaryUniversalSessionHost::startThePartnersMatchAtTheTurnsEnd()
{
    if (!m_partnersNextMatch) {
        return;
    }
    SharedMatchReferee* const referee = activeReferee();
    if (referee == nullptr) {
        m_partnersNextMatch.reset();
        return;
    }
    if (referee->isTurnUnderWay()) {
        return;
    }
    const VollarySharePlayPacket::MatchReset reset = *m_partnersNextMatch;
    m_partnersNextMatch.reset();
    if (referee->startMatch(reset, true)) {
        announceMatchStart();
    }
}

void VollaryUniversalSessionHost::endSharedMatchOfAnOverduePartner()
{
    // A partner that keeps a throw waiting would hold the match still for good; the table
    // leaves the session and says why, and the match can go on here.
    if (m_referee == nullptr || !m_sharePlay->isSharePlayActive.get() ||
        !m_referee->isPartnerOverdue()) {
        return;
    }
    m_sharePlay->endSession(TableLinkStatus::partnerUnresponsive);
    retireReferee();
    syncHUD();
}

bool VollaryUniversalSessionHost::seatPlaysHere(std::int64_t seat) const
{
    return seatPlaysAtThisTable(m_world->playerBadges(), seat, m_sharePlay->ownSeatIndex());
}

std::int64_t VollaryUniversalSessionHost::refusedPartnerPackets() const
{
    return m_refusedInEndedSessions + (m_referee ? m_referee->refusedPackets() : 0);
}

const SharedMatchReferee* VollaryUniversalSessionHost::sharedMatchReferee() const
{
    return m_sharePlay->isSharePlayActive.get() ? m_referee.get() : nullptr;
}

SharedMatchReferee* VollaryUniversalSessionHost::activeReferee()
{
    if (m_referee && !m_sharePlay->isSharePlayActive.get()) {
        retireReferee();
    }
    return m_referee.get();
}

void VollaryUniversalSessionHost::retireReferee()
{
    m_refusedInEndedSessions += m_referee->refusedPackets();
    // The hosting table keeps the shared match for a partner that comes back.
    if (m_referee->side() == SharedMatchReferee::Side::host) {
        m_keptSharedMatch = m_referee->matchToKeep();
    }
    m_referee.reset();
}

bool VollaryUniversalSessionHost::hasMatchToResume() const
{
    return m_keptSharedMatch.has_value() ||
           (m_referee && m_referee->side() == SharedMatchReferee::Side::host &&
            m_referee->matchToKeep().has_value());
}

void VollaryUniversalSessionHost::keepPlayingTheKeptMatch(std::int64_t seat, std::int64_t actionID,
                                                          std::uint64_t rngBefore)
{
    // Played here without a partner, the kept match goes on, and goes on being kept.
    if (!m_keptSharedMatch) {
        return;
    }
    m_keptSharedMatch->actions.push_back(
        {.seatIndex = seat, .actionID = actionID, .rngStateBefore = rngBefore});
    if (m_keptSharedMatch->actions.size() > VollarySharePlayPacket::MatchHistory::maximumActions ||
        m_world->winnerHeadlineName().has_value()) {
        m_keptSharedMatch.reset();
    }
}

void VollaryUniversalSessionHost::userExecuteAction(std::int64_t actionID)
{
    const std::int64_t seat = m_world->activePlayerIndex();
    if (!seatPlaysHere(seat)) {
        return;
    }
    if (SharedMatchReferee* const referee = activeReferee()) {
        // The referee sends the action; a throw that waits for the partner's share is played
        // when the share arrives.
        if (referee->playLocalAction(actionID) != SharedMatchReferee::Outcome::played) {
            return;
        }
        m_actionsThisMatch += 1;
        m_turnPacketCounter += 1;
        playMusicalCue(actionID == 0 ? 0 : 2);
        TeskWeaponCoreHapticsV1250::shared().play(
            TeskWeaponHapticSignatureV1250::magnum50HandCannon);
        syncHUD();
        return;
    }
    const std::uint64_t rngBefore = m_world->rngState();
    if (!m_world->executeAction(actionID)) {
        return;
    }
    m_actionsThisMatch += 1;
    keepPlayingTheKeptMatch(seat, actionID, rngBefore);
    m_turnPacketCounter += 1;
    sendToPartner(
        VollarySharePlayPacket::gameAction(m_turnPacketCounter, seat, actionID, rngBefore));
    playMusicalCue(actionID == 0 ? 0 : 2);
    TeskWeaponCoreHapticsV1250::shared().play(TeskWeaponHapticSignatureV1250::magnum50HandCannon);
    syncHUD();
}

std::uint64_t VollaryUniversalSessionHost::modeSelectionSeed(std::int64_t modeIndex,
                                                             std::int64_t secondsSince1970)
{
    constexpr std::int64_t multiplier = 9973;
    constexpr std::int64_t offset = 20903;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t term = 0;
    if (modeIndex > (largest - offset) / multiplier) {
        term = largest;
    } else if (modeIndex >= -offset / multiplier) {
        term = std::max<std::int64_t>(modeIndex * multiplier + offset, 0);
    }
    const std::int64_t seconds = std::max<std::int64_t>(secondsSince1970, 0);
    return static_cast<std::uint64_t>(term) ^ static_cast<std::uint64_t>(seconds);
}

std::int64_t VollaryUniversalSessionHost::realmOfNewMatch(std::int64_t modeIndex,
                                                          std::uint64_t seed, MatchRealm realm)
{
    const std::int64_t shown = m_world->activeRealmIndex();
    if (realm == MatchRealm::keepCurrent) {
        return shown;
    }
    // The mode's set-up picks the realm: it is set up on the side and put back.
    const std::shared_ptr<const VollaryMatchSnapshot> match = m_matchKeeping->saveMatch();
    m_world->configureMode(modeIndex, seed);
    const std::int64_t picked = m_world->activeRealmIndex();
    m_matchKeeping->restoreMatch(*match);
    m_world->setActiveRealmIndex(shown);
    return picked;
}

void VollaryUniversalSessionHost::selectMode(std::int64_t modeIndex, MatchRealm realm)
{
    const std::uint64_t seed = modeSelectionSeed(modeIndex, secondsSince1970());
    if (SharedMatchReferee* const referee = activeReferee()) {
        const VollarySharePlayPacket::MatchReset reset{.seed = seed,
                                                       .modeIndex = modeIndex,
                                                       .realmIndex =
                                                           realmOfNewMatch(modeIndex, seed, realm)};
        // Both tables play the hosting table's resets in its order: the joining table asks,
        // and starts the match when the host's answer comes back.
        if (!m_sharePlay->isHostingSession()) {
            sendToPartner({reset});
            return;
        }
        // The host's own new match replaces one the partner asked for.
        m_partnersNextMatch.reset();
        if (referee->startMatch(reset, true)) {
            afterMatchStart();
        }
        return;
    }
    const std::int64_t chosenRealm = m_world->activeRealmIndex();
    m_keptSharedMatch.reset();
    m_world->configureMode(modeIndex, seed);
    // The world's set-up picks the mode's own realm; a realm the player chose replaces it
    // before the partner is told, so both tables start the match in it.
    if (realm == MatchRealm::keepCurrent) {
        m_world->setActiveRealmIndex(chosenRealm);
    }
    sendToPartner(VollarySharePlayPacket::matchReset(seed, modeIndex, m_world->activeRealmIndex()));
    afterMatchStart();
}

void VollaryUniversalSessionHost::afterMatchStart()
{
    m_actionsThisMatch = 0;
    // The new match's own set-up sounds are not played.
    m_observedSoundCount = m_world->soundCueCounter();
    syncHUD();
}

void VollaryUniversalSessionHost::cycleRealm()
{
    const auto realmCount = static_cast<std::int64_t>(m_world->realmNames().size());
    const std::int64_t count = realmCount < 2 ? 1 : realmCount;
    // Any index the world holds, negative or the largest, lands inside the list: it is brought
    // into the list's range before one is added.
    const std::int64_t current = m_world->activeRealmIndex() % count;
    const std::int64_t next = ((current + 1) % count + count) % count;
    m_world->setActiveRealmIndex(next);
    syncHUD();
}

std::optional<float> VollaryUniversalSessionHost::nextLensOverride(std::optional<float> current)
{
    static constexpr std::array<float, 4> cycle{24, 35, 50, 85};
    if (!current.has_value()) {
        return cycle.front();
    }
    for (std::size_t index = 0; index < cycle.size(); ++index) {
        if (*current == cycle[index]) {
            if (index + 1 == cycle.size()) {
                return std::nullopt;
            }
            return cycle[index + 1];
        }
    }
    return cycle.front();
}

void VollaryUniversalSessionHost::cycleLens()
{
    VollaryVCamState& vcam = m_world->vcam();
    vcam.manualLensOverrideMm = nextLensOverride(vcam.manualLensOverrideMm);
    syncHUD();
}

void VollaryUniversalSessionHost::toggleSimulcam()
{
    simulcam = !simulcam.get();
    VollaryVCamState& vcam = m_world->vcam();
    vcam.isSimulcamActive = simulcam;
    if (!simulcam.get()) {
        vcam.devicePitchRad = 0;
        vcam.deviceRollRad = 0;
        vcam.deviceYawRad = 0;
    }
    syncHUD();
}

void VollaryUniversalSessionHost::toggleMute()
{
    muted = !muted.get();
    TeskSoundTesk4AdaptiveMusicEngineV950& music = TeskSoundTesk4AdaptiveMusicEngineV950::shared();
    const std::shared_ptr<platform::audio::AudioPlayerNode>& player = music.playerNode();
    if (muted.get()) {
        // The score's dry run only records the state and leaves its loop playing, so the loop
        // is silenced where it stands; unmuting then brings it back as it was, not restarted.
        music.startAdaptiveScore(TeskMusicIntensityStateV950::ambientExploration, true);
        if (player != nullptr) {
            m_musicVolumeBeforeMute = player->volume();
            player->setVolume(0);
        }
    } else if (player != nullptr && player->isPlaying()) {
        player->setVolume(
            m_musicVolumeBeforeMute.value_or(TeskSoundTesk4AdaptiveMusicEngineV950::scoreVolume));
        m_musicVolumeBeforeMute.reset();
    } else {
        // No loop is playing (the audio output was missing when the score started): start it.
        music.startAdaptiveScore(TeskMusicIntensityStateV950::ambientExploration, false);
    }
    syncHUD();
}

void VollaryUniversalSessionHost::syncHUD()
{
    // Assigned every time, equal or not, so that every call notifies the views.
    m_keyFacingStateShown = keyFacingState();
    hudState = makeHUDState();
}

void VollaryUniversalSessionHost::refreshHUDWhenChanged()
{
    VollaryHUDViewState state = makeHUDState();
    if (state != hudState.get()) {
        m_keyFacingStateShown = keyFacingState();
        hudState = std::move(state);
    }
}

VollaryUniversalSessionHost::KeyFacingState VollaryUniversalSessionHost::keyFacingState() const
{
    return {.seatToMove = m_world->activePlayerIndex(),
            .canAct = m_world->canExecutePrimaryAction(),
            .isWon = m_world->winnerHeadlineName().has_value()};
}

VollaryHUDViewState VollaryUniversalSessionHost::makeHUDState() const
{
    return VollaryHUDViewState(*m_world, language,
                               {.sharePlayActive = m_sharePlay->isSharePlayActive,
                                .tabletopFlip = tabletopFlip,
                                .muted = muted,
                                .simulcam = simulcam,
                                .ownSeatIndex = m_sharePlay->ownSeatIndex(),
                                .tableLinkNotice = m_tableLinkNotice.text()});
}

void VollaryUniversalSessionHost::playMusicalCue(std::int64_t kind)
{
    m_synthesizer.playMusicalCue(kind, muted);
}

void VollaryUniversalSessionHost::receivePacket(const VollarySharePlayPacket& packet)
{
    const auto* reset = std::get_if<VollarySharePlayPacket::MatchReset>(&packet.payload);
    SharedMatchReferee* const referee = activeReferee();
    if (referee == nullptr && m_sharePlay->isSharePlayActive.get()) {
        // A session without a referee plays no shared match: nothing of the partner's is taken.
        return;
    }
    if (reset != nullptr && referee != nullptr && m_sharePlay->isHostingSession() &&
        referee->isTurnUnderWay()) {
        // A new match the partner asks for in the middle of a turn waits for the turn to end,
        // so that nobody's throw or move is cut off; a later request replaces it.
        m_partnersNextMatch = *reset;
        return;
    }
    if (reset != nullptr) {
        // The host answers a partner's reset with the same reset, after any of its own: the
        // order both tables play them in is the host's.
        const bool started = referee != nullptr
                                 ? referee->startMatch(*reset, m_sharePlay->isHostingSession())
                                 : m_world->applySharePlayPacket(packet);
        if (started) {
            announceMatchStart();
        }
        return;
    }
    const bool changed =
        referee != nullptr ? referee->receive(packet) : m_world->applySharePlayPacket(packet);
    if (!changed) {
        return;
    }
    if (std::holds_alternative<VollarySharePlayPacket::MatchHistory>(packet.payload)) {
        // The host's match in progress, taken whole: its past sounds are not played.
        announceMatchStart();
        m_actionsThisMatch = referee->actionsThisMatch();
        m_observedSoundCount = m_world->soundCueCounter();
        return;
    }
    // A match taken back may have fewer sound events than were heard.
    m_observedSoundCount = std::min(m_observedSoundCount, m_world->soundCueCounter());
    m_actionsThisMatch += 1;
    playMusicalCue(0);
    syncHUD();
}

void VollaryUniversalSessionHost::startSharedMatch(const VollarySharePlayPacket& reset)
{
    const auto* values = std::get_if<VollarySharePlayPacket::MatchReset>(&reset.payload);
    if (values == nullptr) {
        return;
    }
    bool started = false;
    if (m_sharePlay->isSharePlayActive.get() && m_matchKeeping == nullptr) {
        // Without a referee nothing of the partner's would be checked: no shared match.
        return;
    }
    if (m_sharePlay->isSharePlayActive.get()) {
        // A new session: a referee of its own. The hosting table goes on with the match it
        // kept for a partner that comes back, when there is one, or starts the session's
        // reset, and sends the partner either; the joining table waits for it.
        if (m_referee) {
            retireReferee();
        }
        VollarySharePlayCoordinator* const coordinator = m_sharePlay.get();
        const bool hosting = coordinator->isHostingSession();
        m_partnersNextMatch.reset();
        m_referee = std::make_unique<SharedMatchReferee>(
            *m_matchKeeping,
            hosting ? SharedMatchReferee::Side::host : SharedMatchReferee::Side::joiner,
            [coordinator](const VollarySharePlayPacket& packet) {
                coordinator->sendPacket(packet);
            });
        const std::optional<VollarySharePlayPacket::MatchHistory> kept =
            std::exchange(m_keptSharedMatch, std::nullopt);
        if (!hosting) {
            return;
        }
        if (kept && m_referee->resumeMatch(*kept)) {
            m_actionsThisMatch = m_referee->actionsThisMatch();
            syncHUD();
            return;
        }
        started = m_referee->startMatch(*values, true);
    } else {
        started = m_world->applySharePlayPacket(reset);
    }
    if (started) {
        announceMatchStart();
    }
}

void VollaryUniversalSessionHost::announceMatchStart()
{
    m_actionsThisMatch = 0;
    m_aiThinkTimer = 0;
    playMusicalCue(0);
    syncHUD();
}

void VollaryUniversalSessionHost::sendToPartner(const VollarySharePlayPacket& packet)
{
    // The coordinator sends only while a session with a messenger is active.
    m_sharePlay->sendPacket(packet);
}
