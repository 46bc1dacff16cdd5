// Fixed, reproducible positions for listing media: a match in the slot's mode from the slot's
// seed, played for eight automatic turns so that pieces are spread over the board, with the
// camera set by the slot. The seed fixes every throw and the dice fly in fixed 1/60 s steps, so
// a slot gives the same board from any prior state.

#include "app/BrimmochTarvelWorld.h"

#include <array>

namespace {

constexpr std::array<std::int64_t, 8> promoSlotModes{0, 0, 0, 1, 1, 2, 2, 3};
constexpr std::uint64_t promoSeedBase = 0xB516000;
constexpr std::uint64_t promoSeedStride = 113;
constexpr int automaticTurnsPerScenario = 8;
constexpr int maximumDiceSteps = 240;
constexpr int maximumMovesPerTurn = 8;
constexpr float automaticStepSeconds = 1.0f / 60.0f;

constexpr std::int64_t orbitCameraPreset = 0;
constexpr std::int64_t macroCameraPreset = 1;
constexpr std::int64_t diceInFlightSlot = 1;

} // namespace

void BrimmochTarvelWorld::stepSimulatedPlaytestTurn()
{
    if (m_winnerSeatIndex) {
        return;
    }
    if (m_phase == TurnPhase::awaitingRollOrPit) {
        executeAction(0);
    }
    for (int frame = 0; frame < maximumDiceSteps && m_phase == TurnPhase::rollingDice; ++frame) {
        step(automaticStepSeconds);
    }
    if (m_winnerSeatIndex) {
        return;
    }

    const std::int64_t seat = m_activePlayerIndex;
    const std::int64_t turn = m_turnNumber;
    for (int moves = 0; moves < maximumMovesPerTurn && m_phase == TurnPhase::choosingMove &&
                        m_activePlayerIndex == seat && m_turnNumber == turn && !m_winnerSeatIndex;
         ++moves) {
        executeAction(0);
    }
}

void BrimmochTarvelWorld::configureForPromoScenario(std::int64_t slotIndex)
{
    // Slots are never negative; the Euclidean remainder keeps a stray one inside the table.
    const std::int64_t patternSlot =
        ((slotIndex % std::int64_t(promoSlotModes.size())) + std::int64_t(promoSlotModes.size())) %
        std::int64_t(promoSlotModes.size());
    const std::uint64_t seed = std::uint64_t(slotIndex) * promoSeedStride + promoSeedBase;
    configureMode(promoSlotModes[std::size_t(patternSlot)], seed);

    for (int turn = 0; turn < automaticTurnsPerScenario; ++turn) {
        stepSimulatedPlaytestTurn();
    }
    // A match that ended during the automatic turns is shown as still running.
    m_winnerSeatIndex.reset();

    if (slotIndex == 4 || slotIndex == 5) {
        m_cameraPresetIndex = macroCameraPreset;
    } else if (slotIndex == diceInFlightSlot) {
        // The dice hang mid-air for the close-up. Dice that came to rest keep their settled
        // mark, so the frame step leaves them there until a new match is configured.
        m_phase = TurnPhase::rollingDice;
        if (m_dice.size() >= 2) {
            m_dice[0].position = {-2.4f, 1.35f, 0.1f};
            m_dice[1].position = {-1.0f, 1.62f, 0.4f};
        }
        m_cameraPresetIndex = orbitCameraPreset;
    } else {
        m_cameraPresetIndex = orbitCameraPreset;
    }

    const bool oddSlot = slotIndex % 2 != 0;
    m_orbitYaw = oddSlot ? -0.22f : 0.16f;
    m_orbitPitch = 0.84f;
    m_orbitDistance = 19.5f;
}
