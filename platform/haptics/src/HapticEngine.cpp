/*
 * Wraps SDL's game-controller subsystem as a haptic engine. make() takes a subsystem reference and
 * opens the attached controllers that have rumble motors; the destructor gives both back. Each
 * player holds a weak pointer to its engine and a RumbleCommand worked out once from its pattern.
 * A player's start() locks the engine and sends that command to the controllers, but only between
 * the engine's start() and stop(). The destructor, stop() and rumble() check SDL_WasInit first, so
 * an engine or player that outlives SDL_Quit does nothing.
 */
#include "platform/haptics/HapticEngine.h"

#include <SDL.h>

namespace platform::haptics {

namespace {

// Opens the attached game controllers that have rumble motors. The caller holds a reference on
// SDL's game-controller subsystem.
std::vector<SDL_GameController*> openRumbleControllers()
{
    std::vector<SDL_GameController*> controllers;
    const int joystickCount = SDL_NumJoysticks();
    for (int index = 0; index < joystickCount; ++index) {
        // Joysticks that SDL does not map as game controllers are never opened.
        if (!SDL_IsGameController(index)) {
            continue;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) {
            continue;
        }
        if (SDL_GameControllerHasRumble(controller)) {
            controllers.push_back(controller);
        } else {
            // Controllers without rumble are closed at once, so only the returned ones stay open.
            SDL_GameControllerClose(controller);
        }
    }
    return controllers;
}

} // namespace

HapticDeviceCapability HapticEngine::capabilitiesForHardware()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        return {};
    }
    const std::vector<SDL_GameController*> controllers = openRumbleControllers();
    // The controllers are only counted here; closing them and quitting the subsystem leaves SDL's
    // reference count as it was.
    for (SDL_GameController* controller : controllers) {
        SDL_GameControllerClose(controller);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return {.supportsHaptics = !controllers.empty()};
}

std::shared_ptr<HapticEngine> HapticEngine::make()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        return nullptr;
    }
    std::vector<SDL_GameController*> controllers = openRumbleControllers();
    // With no rumble controller, the reference taken above is given back before nullptr is
    // returned.
    if (controllers.empty()) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        return nullptr;
    }
    // The engine now owns the subsystem reference taken above.
    return std::make_shared<HapticEngine>(ConstructionToken{}, std::move(controllers));
}

HapticEngine::HapticEngine(ConstructionToken, std::vector<SDL_GameController*> controllers)
    : m_controllers(std::move(controllers))
{
}

HapticEngine::~HapticEngine()
{
    // After SDL_Quit (the shared player lives until the process ends) SDL has already closed
    // the controllers, and the pointers must not be touched again.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        return;
    }
    stop();
    for (SDL_GameController* controller : m_controllers) {
        SDL_GameControllerClose(controller);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool HapticEngine::start()
{
    // Starting cannot fail; it only allows rumble() to send commands.
    m_started = true;
    return true;
}

void HapticEngine::stop()
{
    if (!m_started) {
        return;
    }
    m_started = false;
    // After SDL_Quit the controller pointers are stale, so only the flag is cleared.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        return;
    }
    for (SDL_GameController* controller : m_controllers) {
        // Zero strength on both motors stops any rumble still running.
        SDL_GameControllerRumble(controller, 0, 0, 0);
    }
}

std::shared_ptr<HapticPatternPlayer> HapticEngine::makePlayer(const HapticPattern& pattern)
{
    // weak_from_this works because engines are created only through make_shared in make(). A
    // player therefore never keeps its engine alive.
    return std::make_shared<HapticPatternPlayer>(weak_from_this(), pattern);
}

bool HapticEngine::rumble(const RumbleCommand& command)
{
    if (!m_started || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        return false;
    }
    bool anyTookIt = false;
    // Every controller is sent the command even after one has accepted it; a single success is
    // enough to return true.
    for (SDL_GameController* controller : m_controllers) {
        if (SDL_GameControllerRumble(controller, command.lowFrequency, command.highFrequency,
                                     command.durationMilliseconds) == 0) {
            anyTookIt = true;
        }
    }
    return anyTookIt;
}

// The rumble command is worked out here, once; the pattern itself is not kept.
HapticPatternPlayer::HapticPatternPlayer(std::weak_ptr<HapticEngine> engine,
                                         const HapticPattern& pattern)
    : m_engine(std::move(engine))
    , m_command(RumbleCommand::forPattern(pattern))
{
}

bool HapticPatternPlayer::start(double atTime)
{
    // The comparison is exact: only 0.0 is accepted.
    if (atTime != timeImmediate) {
        return false;
    }
    const std::shared_ptr<HapticEngine> engine = m_engine.lock();
    // lock() gives null once the engine's last owner is gone, so a player that outlives its engine
    // returns false.
    return engine && engine->rumble(m_command);
}

} // namespace platform::haptics
