/*
 * Attaches an SDL virtual joystick laid out as a game controller. Its rumble callback appends each
 * command, with SDL's tick time, to this object's list. The object holds its own game-controller
 * subsystem reference for its whole life. waitForRumbles polls update() so that SDL can end timed
 * rumbles, which shows up as a further recorded command.
 */
#include "VirtualRumbleController.h"

#include <SDL.h>

#include <thread>

VirtualRumbleController::VirtualRumbleController()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        return;
    }
    // The flag is set before attaching, so the destructor returns the reference even when
    // attaching fails.
    m_holdsSubsystem = true;
    SDL_VirtualJoystickDesc description;
    SDL_zero(description);
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = SDL_CONTROLLER_AXIS_MAX;
    description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    description.name = "Virtual rumble controller";
    description.Rumble = &VirtualRumbleController::recordRumble;
    // SDL calls back with this pointer, so the object must stay where it is. The deleted copy also
    // leaves it without an implicit move.
    description.userdata = this;
    const int index = SDL_JoystickAttachVirtualEx(&description);
    if (index >= 0 && SDL_IsGameController(index)) {
        m_index = index;
    } else if (index >= 0) {
        SDL_JoystickDetachVirtual(index);
    }
}

VirtualRumbleController::~VirtualRumbleController()
{
    // After SDL_Quit the virtual joystick and the subsystem are already gone, so nothing is
    // released.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        return;
    }
    if (m_index >= 0) {
        SDL_JoystickDetachVirtual(m_index);
    }
    if (m_holdsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void VirtualRumbleController::update()
{
    SDL_JoystickUpdate();
}

bool VirtualRumbleController::waitForRumbles(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        update();
        if (m_rumbles.size() >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Sleeping 5 ms between polls keeps the loop from spinning. Because the count is checked
        // before the deadline, a timeout of zero still looks once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::uint32_t VirtualRumbleController::milliseconds()
{
    return SDL_GetTicks();
}

int VirtualRumbleController::recordRumble(void* userdata, std::uint16_t lowFrequency,
                                          std::uint16_t highFrequency)
{
    auto* controller = static_cast<VirtualRumbleController*>(userdata);
    // The time recorded is SDL's tick count, so tests compare rumble gaps in SDL ticks. Returning
    // 0 tells SDL that the rumble succeeded.
    controller->m_rumbles.push_back({lowFrequency, highFrequency, SDL_GetTicks()});
    return 0;
}
