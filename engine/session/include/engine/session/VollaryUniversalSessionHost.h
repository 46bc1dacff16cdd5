#pragma once

// The session host: one per window. It owns the game world, the mesh vault, the renderer, the
// SharePlay coordinator, the juice controller and the cue synthesiser; it steps the world once
// per drawn frame, paces the computer seat, turns world sound events into cues and haptic taps,
// sends every accepted local action to the partner's table and publishes the HUD snapshot.
// Everything runs on the main actor. Callbacks stored in the renderer and the coordinator hold
// the host weakly, so the shell that keeps the host alone decides its lifetime.

#include "engine/render/vault/VollaryVaultSpec.h"
#include "engine/session/cues/SoundCueSynthesizer.h"
#include "engine/session/TableLinkNotice.h"
#include "engine/session/VollaryHUDViewState.h"
#include "engine/world/VollaryLanguage.h"
#include "engine/world/VollaryPlayableGameWorld.h"
#include "engine/world/VollarySharePlayPacket.h"

#include "platform/core/Published.h"

#include "platform/core/WorkerQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class SharedMatchReferee;
class VollaryMatchKeeping;
class TeskGameFeelJuiceControllerV1030;
class VollaryMeshVault;
class VollaryMetal4Renderer;
class VollarySharePlayCoordinator;

namespace platform::gpu {
class Device;
}

class VollaryUniversalSessionHost final
    : public platform::ObservableObject,
      public std::enable_shared_from_this<VollaryUniversalSessionHost> {
public:
    // The system default GPU device; none when there is none.
    using DeviceFactory = std::function<std::shared_ptr<platform::gpu::Device>()>;

    static constexpr float computerSeatThinkSeconds = 0.62f;
    static constexpr std::int64_t framesPerPeriodicHUDRefresh = 8;
    static constexpr std::string_view telemetryVersion = "1.0";

    // Builds the whole session: coordinator, juice, language and flags, cue synthesiser, GPU
    // device, mesh vault, renderer, first HUD snapshot, telemetry start, the frame-step and
    // packet callbacks, the ambient score and a HUD refresh, in that order. Without a GPU
    // device the session cannot run: throws std::runtime_error. A renderer that cannot be
    // built leaves the host without a frame loop.
    // Starts on the queue's worker what a host's making can take ready-made instead: the
    // score it starts with.
    static void prepareStart(platform::WorkerQueue& queue);
    static std::shared_ptr<VollaryUniversalSessionHost>
    make(std::string_view appTelemetrySlug, std::shared_ptr<VollaryPlayableGameWorld> world,
         VollaryVaultSpec vaultSpec);
    static std::shared_ptr<VollaryUniversalSessionHost>
    make(std::string_view appTelemetrySlug, std::shared_ptr<VollaryPlayableGameWorld> world,
         VollaryVaultSpec vaultSpec, const DeviceFactory& makeDevice);

    ~VollaryUniversalSessionHost() override;
    VollaryUniversalSessionHost(const VollaryUniversalSessionHost&) = delete;
    VollaryUniversalSessionHost& operator=(const VollaryUniversalSessionHost&) = delete;

    // The user's path of a game action: keys, the stage flick and the HUD's buttons. Refused
    // unless the seat to move plays at this table: a computer seat is the computer's, and in a
    // shared match the other seat is the partner's.
    void userExecuteAction(std::int64_t actionID);
    // Whether the seat may be played from this table's keys and buttons.
    bool seatPlaysHere(std::int64_t seat) const;
    // Packets of the partner's refused by the shared matches' referee, over all sessions.
    std::int64_t refusedPartnerPackets() const;
    // The referee of the shared match while a session is active; none otherwise.
    const SharedMatchReferee* sharedMatchReferee() const;
    // Which realm a new match is played in.
    enum class MatchRealm {
        modeDefault, // the one the mode's set-up picks
        keepCurrent, // the one shown now (the victory card's next-realm rematch)
    };

    // A new match in that mode with a fresh seed, announced to the partner with its realm. In a
    // shared match the hosting table orders the resets: it answers each of the partner's with
    // the same reset, so that resets asked for at once on both tables end the same on both.
    void selectMode(std::int64_t modeIndex, MatchRealm realm = MatchRealm::modeDefault);
    void cycleRealm();
    void cycleLens();
    void toggleSimulcam();
    // Silences or brings back everything the table plays: the cues and the adaptive score,
    // which carries on from where it was.
    void toggleMute();
    // Republishes the HUD snapshot; every change of something the HUD shows is followed by it.
    void syncHUD();

    // (modeIndex × 9973 + 20903) XOR secondsSince1970. The term saturates instead of wrapping
    // (a negative one counts as 0), and a clock before 1970 counts as 0 seconds.
    static std::uint64_t modeSelectionSeed(std::int64_t modeIndex, std::int64_t secondsSince1970);
    // The lens override after `current` in the cycle none, 24, 35, 50, 85 mm; any other value
    // goes to 24.
    static std::optional<float> nextLensOverride(std::optional<float> current);

    const std::shared_ptr<VollaryPlayableGameWorld>& world() const { return m_world; }
    const std::shared_ptr<VollaryMeshVault>& vault() const { return m_vault; }
    // None when the renderer could not be built.
    const std::shared_ptr<VollaryMetal4Renderer>& renderer() const { return m_renderer; }
    VollarySharePlayCoordinator& sharePlay() const { return *m_sharePlay; }
    TeskGameFeelJuiceControllerV1030& juice() const { return *m_juice; }
    const SoundCueSynthesizer& synthesizer() const { return m_synthesizer; }
    // What the table says for a moment about the table link, in the HUD snapshot.
    TableLinkNotice& tableLinkNotice() { return m_tableLinkNotice; }

    std::int64_t observedSoundCount() const { return m_observedSoundCount; }
    float aiThinkTimer() const { return m_aiThinkTimer; }
    std::int64_t uiTick() const { return m_uiTick; }
    std::int64_t turnPacketCounter() const { return m_turnPacketCounter; }

private:
    struct ConstructionToken {};

public:
    VollaryUniversalSessionHost(ConstructionToken, std::string_view appTelemetrySlug,
                                std::shared_ptr<VollaryPlayableGameWorld> world,
                                VollaryVaultSpec vaultSpec, const DeviceFactory& makeDevice);

private:
    // Members are declared in the order the session is built.
    const std::shared_ptr<VollarySharePlayCoordinator> m_sharePlay;
    const std::unique_ptr<TeskGameFeelJuiceControllerV1030> m_juice;
    // Watches the coordinator, so it goes before it.
    TableLinkNotice m_tableLinkNotice;

public:
    platform::Published<VollaryLanguage> language;
    platform::Published<bool> tabletopFlip{*this, false};
    platform::Published<bool> muted{*this, false};
    platform::Published<bool> simulcam{*this, false};
    platform::Published<bool> showModeSheet{*this, false};

private:
    SoundCueSynthesizer m_synthesizer;
    std::int64_t m_observedSoundCount = 0;
    float m_aiThinkTimer = 0;
    std::int64_t m_uiTick = 0;
    std::int64_t m_turnPacketCounter = 0;
    // What the keys act on, as the HUD's snapshot last showed it.
    struct KeyFacingState {
        std::int64_t seatToMove = 0;
        bool canAct = false;
        bool isWon = false;

        friend bool operator==(const KeyFacingState&, const KeyFacingState&) = default;
    };
    KeyFacingState m_keyFacingStateShown;
    // Actions played in the current match, by anyone.
    std::int64_t m_actionsThisMatch = 0;
    // Every action, share and reset of a shared match goes through it, from the session's
    // first reset until the session ends.
    std::unique_ptr<SharedMatchReferee> m_referee;
    // The hosting table's shared match since its partner left, for one that comes back.
    std::optional<VollarySharePlayPacket::MatchHistory> m_keptSharedMatch;
    // A new match the partner asked for while a turn was under way, started when it ends.
    std::optional<VollarySharePlayPacket::MatchReset> m_partnersNextMatch;
    // What the referees of sessions that have ended refused.
    std::int64_t m_refusedInEndedSessions = 0;
    // The score's volume while it is muted.
    std::optional<float> m_musicVolumeBeforeMute;
    const std::shared_ptr<platform::gpu::Device> m_device;
    const std::shared_ptr<VollaryMeshVault> m_vault;
    const std::shared_ptr<VollaryPlayableGameWorld> m_world;
    // The world as a shared match's referee keeps it; none for a world that cannot, which then
    // plays no shared match.
    VollaryMatchKeeping* const m_matchKeeping;
    const std::shared_ptr<VollaryMetal4Renderer> m_renderer;

public:
    platform::Published<VollaryHUDViewState> hudState;

private:
    void installCallbacks();
    void stepFrame(float dt);
    // Ends the shared match when the partner has kept a throw waiting too long.
    void endSharedMatchOfAnOverduePartner();
    // Starts the match the partner asked for once no turn is under way.
    void startThePartnersMatchAtTheTurnsEnd();
    void playMusicalCue(std::int64_t kind);
    void receivePacket(const VollarySharePlayPacket& packet);
    void startSharedMatch(const VollarySharePlayPacket& reset);
    void sendToPartner(const VollarySharePlayPacket& packet);
    // The referee while the session it was made for is active.
    SharedMatchReferee* activeReferee();
    // Drops the referee of a session that ended, keeping what it refused and its match.
    void retireReferee();
    // Whether a partner that joins now goes on with a match this table kept.
    bool hasMatchToResume() const;
    // Adds an action played without a partner to the kept match.
    void keepPlayingTheKeptMatch(std::int64_t seat, std::int64_t actionID, std::uint64_t rngBefore);
    // The realm a new match in that mode starts in, without starting it.
    std::int64_t realmOfNewMatch(std::int64_t modeIndex, std::uint64_t seed, MatchRealm realm);
    void afterMatchStart();
    void announceMatchStart();
    VollaryHUDViewState makeHUDState() const;
    KeyFacingState keyFacingState() const;
    // Publishes a new snapshot only when it differs from the one shown, so that an idle HUD is
    // not laid out and drawn again.
    void refreshHUDWhenChanged();
};
