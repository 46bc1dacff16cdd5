#pragma once

// A game controller with rumble motors that exists only inside SDL (its virtual joystick), for
// tests: it records every rumble command SDL sends to it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class VirtualRumbleController {
public:
    struct Rumble {
        std::uint16_t lowFrequency;
        std::uint16_t highFrequency;
        std::uint32_t milliseconds;
    };

    // isAttached() tells whether SDL could attach the controller.
    VirtualRumbleController();
    ~VirtualRumbleController();
    VirtualRumbleController(const VirtualRumbleController&) = delete;
    VirtualRumbleController& operator=(const VirtualRumbleController&) = delete;

    bool isAttached() const { return m_index >= 0; }
    const std::vector<Rumble>& rumbles() const { return m_rumbles; }

    // Lets SDL end the rumbles whose duration has passed.
    static void update();
    // Updates until `count` rumble commands have arrived or `timeout` has passed; whether
    // they have.
    bool waitForRumbles(std::size_t count, std::chrono::milliseconds timeout);
    static std::uint32_t milliseconds();

private:
    static int recordRumble(void* userdata, std::uint16_t lowFrequency,
                            std::uint16_t highFrequency);

    bool m_holdsSubsystem = false;
    int m_index = -1;
    std::vector<Rumble> m_rumbles;
};
