#pragma once

// The haptics engine: game-controller rumble through SDL2. An engine exists only while at least
// one game controller with rumble motors is attached when it is made; it plays each pattern on
// every such controller. Main thread only.

#include "platform/haptics/HapticPattern.h"
#include "platform/haptics/RumbleCommand.h"

#include <memory>
#include <vector>

struct _SDL_GameController;

namespace platform::haptics {

class HapticPatternPlayer;

struct HapticDeviceCapability {
    bool supportsHaptics = false;
};

class HapticEngine : public std::enable_shared_from_this<HapticEngine> {
    struct ConstructionToken {};

public:
    // Whether a game controller that can rumble is attached now.
    static HapticDeviceCapability capabilitiesForHardware();
    // Opens every attached game controller that can rumble; nullptr when there is none.
    static std::shared_ptr<HapticEngine> make();

    HapticEngine(ConstructionToken, std::vector<_SDL_GameController*> controllers);
    // Stops the rumble and closes the controllers.
    ~HapticEngine();
    HapticEngine(const HapticEngine&) = delete;
    HapticEngine& operator=(const HapticEngine&) = delete;

    bool start();
    // Silences the motors; players fail to start until the engine starts again.
    void stop();
    bool isStarted() const { return m_started; }
    std::size_t controllerCount() const { return m_controllers.size(); }

    std::shared_ptr<HapticPatternPlayer> makePlayer(const HapticPattern& pattern);

private:
    friend class HapticPatternPlayer;

    // True when at least one controller took the command.
    bool rumble(const RumbleCommand& command);

    std::vector<_SDL_GameController*> m_controllers;
    bool m_started = false;
};

class HapticPatternPlayer {
public:
    // Immediately, the only time supported.
    static constexpr double timeImmediate = 0.0;

    HapticPatternPlayer(std::weak_ptr<HapticEngine> engine, const HapticPattern& pattern);

    // Plays the pattern; false when atTime is not timeImmediate, the engine is gone or stopped,
    // or no controller took the rumble.
    bool start(double atTime);

private:
    std::weak_ptr<HapticEngine> m_engine;
    RumbleCommand m_command;
};

} // namespace platform::haptics
