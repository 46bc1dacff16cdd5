/*
 * Holds two groups of tests. WindowTest makes a real 320x200 window on the shared Xvfb display,
 * skipping when there is no display or no window. It checks the Vulkan surface extensions, the
 * drawable size after setSize, and holdToMinimumSize after the size is changed from outside SDL.
 * The WindowEvents tests start only SDL's events subsystem, push hand-built SDL events, and check
 * what pollEvents and pollTimedEvents make of them: which events are translated or dropped, which
 * modifiers a wheel turn carries, and when each event was queued. Each begins with one pollEvents
 * to drain earlier events and ends by quitting the subsystem.
 */
#include "platform/window/Window.h"
#include "platform/window/WindowEvent.h"

#include "ScriptedInput.h"
#include "WindowSystemInput.h"
#include "XvfbDisplay.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using platform::window::Window;
using platform::window::WindowEvent;
using platform::window::WindowEventKind;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so every body can use m_window.
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        std::string whyUnavailable;
        m_window = Window::make("Window test", 320, 200, &whyUnavailable);
        if (m_window == nullptr) {
            GTEST_SKIP() << "No window: " << whyUnavailable;
        }
    }

    std::unique_ptr<Window> m_window;
};

TEST_F(WindowTest, NamesTheSurfaceExtensionsAndFollowsItsSize)
{
    const auto extensions = m_window->vulkanInstanceExtensions();
    // VK_KHR_surface must be among the names. The query without a window must give the same list
    // in the same order, since the vectors are compared whole.
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), "VK_KHR_surface"), extensions.end());
    EXPECT_EQ(Window::windowSystemVulkanInstanceExtensions(), extensions)
        << "with a window made, the window system answers without one";
    // The drawable in pixels is expected to match the window's 320x200, so these checks assume no
    // high-DPI scaling on this display.
    EXPECT_EQ(m_window->drawableWidth(), 320u);
    EXPECT_EQ(m_window->drawableHeight(), 200u);
    m_window->setSize(400, 300);
    // Still true, since no quit or close has been seen.
    EXPECT_TRUE(m_window->pumpEvents());
    EXPECT_EQ(m_window->drawableWidth(), 400u);
    EXPECT_EQ(m_window->drawableHeight(), 300u);
}

TEST_F(WindowTest, GrowsBackToItsMinimumWhenTheWindowSystemMadeItSmaller)
{
    m_window->setMinimumSize(300, 180);
    // 320x200 is above 300x180 on both sides.
    EXPECT_FALSE(m_window->holdToMinimumSize()) << "a window at its size is left as it is";
    ASSERT_TRUE(resizeThroughWindowSystem(200, 120));
    // Polls for up to ten seconds, pumping events and sleeping 5 ms between checks, since the size
    // is not expected to change at once.
    const auto drawableIs = [&](std::uint32_t width, std::uint32_t height) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            m_window->pumpEvents();
            if (m_window->drawableWidth() == width && m_window->drawableHeight() == height) {
                return true;
            }
            SDL_Delay(5);
        }
        return false;
    };
    ASSERT_TRUE(drawableIs(200, 120)) << "nothing in the server holds the minimum";
    // 200x120 is below 300x180 on both sides, so this resizes and reports true; the window then
    // has to grow back to exactly 300x180.
    EXPECT_TRUE(m_window->holdToMinimumSize());
    EXPECT_TRUE(drawableIs(300, 180));
    // At the minimum again, nothing is changed.
    EXPECT_FALSE(m_window->holdToMinimumSize());
}

namespace {

// A zeroed SDL event of the type, with the fields `fill` sets.
template <typename Fill> SDL_Event sdlEvent(Uint32 type, Fill fill)
{
    SDL_Event event{};
    event.type = type;
    fill(event);
    return event;
}

void pressKey(SDL_Event& event, SDL_Scancode scancode, SDL_Keymod modifiers, Uint8 repeat)
{
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = static_cast<Uint16>(modifiers);
    event.key.repeat = repeat;
}

void pressButton(SDL_Event& event, Uint8 button, Sint32 x, Sint32 y)
{
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
}

} // namespace

TEST(WindowEvents, TranslatesWhatTheProgramActsOnAndDropsTheRest)
{
    // Checked only when no earlier test left the events subsystem running, since pollTimedEvents
    // returns nothing before it starts.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        EXPECT_TRUE(platform::window::pollEvents().empty()) << "nothing before SDL runs";
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    platform::window::pollEvents();

    // Fifteen events, of which four are dropped: the key release, the right-button press, the
    // middle-button release and the window move. Focus loss, the window close and SDL_QUIT are
    // kept.
    const std::vector<SDL_Event> sent = {
        sdlEvent(SDL_KEYDOWN,
                 [](SDL_Event& event) { pressKey(event, SDL_SCANCODE_C, KMOD_LCTRL, 0); }),
        sdlEvent(SDL_KEYDOWN,
                 [](SDL_Event& event) { pressKey(event, SDL_SCANCODE_SPACE, KMOD_RGUI, 1); }),
        sdlEvent(SDL_KEYDOWN,
                 [](SDL_Event& event) { pressKey(event, SDL_SCANCODE_1, KMOD_LSHIFT, 0); }),
        sdlEvent(SDL_KEYUP,
                 [](SDL_Event& event) { pressKey(event, SDL_SCANCODE_C, KMOD_NONE, 0); }),
        sdlEvent(SDL_MOUSEWHEEL, [](SDL_Event& event) { event.wheel.preciseY = 1.5f; }),
        sdlEvent(SDL_MOUSEWHEEL,
                 [](SDL_Event& event) {
                     event.wheel.preciseY = 2.0f;
                     event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
                 }),
        sdlEvent(SDL_MOUSEBUTTONDOWN,
                 [](SDL_Event& event) { pressButton(event, SDL_BUTTON_LEFT, 10, 20); }),
        sdlEvent(SDL_MOUSEBUTTONDOWN,
                 [](SDL_Event& event) { pressButton(event, SDL_BUTTON_RIGHT, 11, 21); }),
        sdlEvent(SDL_MOUSEMOTION,
                 [](SDL_Event& event) {
                     event.motion.x = 15;
                     event.motion.y = 25;
                 }),
        sdlEvent(SDL_MOUSEBUTTONUP,
                 [](SDL_Event& event) { pressButton(event, SDL_BUTTON_LEFT, 30, 40); }),
        sdlEvent(SDL_MOUSEBUTTONUP,
                 [](SDL_Event& event) { pressButton(event, SDL_BUTTON_MIDDLE, 31, 41); }),
        sdlEvent(SDL_WINDOWEVENT,
                 [](SDL_Event& event) { event.window.event = SDL_WINDOWEVENT_MOVED; }),
        sdlEvent(SDL_WINDOWEVENT,
                 [](SDL_Event& event) { event.window.event = SDL_WINDOWEVENT_FOCUS_LOST; }),
        sdlEvent(SDL_WINDOWEVENT,
                 [](SDL_Event& event) { event.window.event = SDL_WINDOWEVENT_CLOSE; }),
        sdlEvent(SDL_QUIT, [](SDL_Event&) {}),
    };
    // Copied, because SDL_PushEvent takes a non-const pointer.
    for (SDL_Event event : sent) {
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    using enum WindowEventKind;
    // Control and right Super set commandModifier and Shift does not. The flipped wheel turns 2.0
    // into -2.0, and the window close and SDL_QUIT both become quit. Both wheel turns follow a key
    // release with no modifiers, so neither carries the command modifier, and their positions stay
    // 0.
    const std::vector<WindowEvent> wanted = {
        {.kind = keyDown, .scancode = SDL_SCANCODE_C, .commandModifier = true},
        {.kind = keyDown,
         .scancode = SDL_SCANCODE_SPACE,
         .commandModifier = true,
         .isRepeat = true},
        {.kind = keyDown, .scancode = SDL_SCANCODE_1},
        {.kind = scroll, .scrollingDeltaY = 1.5f},
        {.kind = scroll, .scrollingDeltaY = -2.0f},
        {.kind = pointerDown, .x = 10, .y = 20},
        {.kind = pointerMoved, .x = 15, .y = 25},
        {.kind = pointerUp, .x = 30, .y = 40},
        {.kind = focusLost},
        {.kind = quit},
        {.kind = quit},
    };
    const std::vector<WindowEvent> received = platform::window::pollEvents();
    ASSERT_EQ(received.size(), wanted.size());
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        const WindowEvent& event = received[index];
        EXPECT_TRUE(event == wanted[index])
            << "event " << index << ": kind " << static_cast<int>(event.kind) << ", scancode "
            << event.scancode << ", command " << event.commandModifier << ", repeat "
            << event.isRepeat << ", scroll " << event.scrollingDeltaY << ", at " << event.x << ", "
            << event.y;
    }
    EXPECT_TRUE(platform::window::pollEvents().empty()) << "each event is reported once";
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Control with the wheel over the facecam card stands in for a pinch, so a wheel event has to
// say whether the shortcut modifier was held.
TEST(WindowEvents, AWheelTurnWithControlOrSuperHeldCarriesTheCommandModifier)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    platform::window::pollEvents();
    // Any Control or Super, left or right, counts, alone or with other modifiers; Shift and Alt do
    // not.
    const std::vector<std::pair<int, bool>> cases = {
        {KMOD_NONE, false},
        {KMOD_LCTRL, true},
        {KMOD_RCTRL, true},
        {KMOD_LGUI, true},
        {KMOD_LSHIFT | KMOD_LALT, false},
        {KMOD_LSHIFT | KMOD_RCTRL, true},
    };
    for (const auto& [modifiers, held] : cases) {
        // With no key event in the queue, pollTimedEvents takes the modifiers from SDL's state, so
        // setting that state before the push decides the case.
        SDL_SetModState(static_cast<SDL_Keymod>(modifiers));
        SDL_Event wheel = sdlEvent(SDL_MOUSEWHEEL, [](SDL_Event& event) {
            event.wheel.preciseY = 1.0f;
            event.wheel.mouseX = 40;
            event.wheel.mouseY = 50;
        });
        ASSERT_EQ(SDL_PushEvent(&wheel), 1) << SDL_GetError();
        const std::vector<WindowEvent> received = platform::window::pollEvents();
        ASSERT_EQ(received.size(), 1u) << "modifiers " << modifiers;
        EXPECT_EQ(received[0].kind, WindowEventKind::scroll);
        EXPECT_EQ(received[0].commandModifier, held) << "modifiers " << modifiers;
        EXPECT_EQ(received[0].x, 40);
    }
    SDL_SetModState(KMOD_NONE);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// SDL's keyboard state is already that of the last key queued when a late batch is read; the
// wheel turned between a Control press and its release still carries Control.
TEST(WindowEvents, AWheelCarriesTheModifiersHeldWhenItTurnedNotWhenItIsRead)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    platform::window::pollEvents();
    const auto key = [](Uint32 type, SDL_Keymod modifiers) {
        return sdlEvent(type, [modifiers](SDL_Event& event) {
            pressKey(event, SDL_SCANCODE_LCTRL, modifiers, 0);
        });
    };
    const auto wheel = sdlEvent(SDL_MOUSEWHEEL, [](SDL_Event& event) { event.wheel.preciseY = 1; });
    struct Batch {
        std::vector<SDL_Event> events;
        std::vector<bool> wheelsHoldControl;
    };
    // Each wheel's expectation follows the last key event before it. In the third batch the first
    // wheel has no key before it in the batch, so it keeps Control from the second batch's press,
    // even though SDL's state already reads released.
    const std::vector<Batch> batches = {
        {{key(SDL_KEYDOWN, KMOD_LCTRL), wheel, key(SDL_KEYUP, KMOD_NONE), wheel}, {true, false}},
        {{key(SDL_KEYDOWN, KMOD_LCTRL), wheel}, {true}},
        // Held from the batch before, released within this one.
        {{wheel, key(SDL_KEYUP, KMOD_NONE), wheel}, {true, false}},
    };
    for (std::size_t index = 0; index < batches.size(); ++index) {
        for (SDL_Event event : batches[index].events) {
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        // As SDL's own keyboard leaves it once the last key is queued.
        const auto lastKey =
            std::find_if(batches[index].events.rbegin(), batches[index].events.rend(),
                         [](const SDL_Event& event) { return event.type != SDL_MOUSEWHEEL; });
        // Set after the push, as SDL's own keyboard stands after reading every queued key. This is
        // the late state that pollTimedEvents must not use while key events wait in the queue.
        SDL_SetModState(static_cast<SDL_Keymod>(lastKey->key.keysym.mod));
        std::vector<bool> wheelsHoldControl;
        for (const WindowEvent& event : platform::window::pollEvents()) {
            if (event.kind == WindowEventKind::scroll) {
                wheelsHoldControl.push_back(event.commandModifier);
            }
        }
        EXPECT_EQ(wheelsHoldControl, batches[index].wheelsHoldControl) << "batch " << index;
    }
    SDL_SetModState(KMOD_NONE);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(WindowEvents, CarryTheTimeTheyWereQueuedAtNotTheTimeTheyArePolled)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    platform::window::pollEvents();

    using namespace std::chrono;
    // A press, a move and a release 400 ms apart, all still queued 100 ms after the release.
    const std::vector<std::pair<WindowEventKind, milliseconds>> script = {
        {WindowEventKind::pointerDown, 900ms},
        {WindowEventKind::pointerMoved, 500ms},
        {WindowEventKind::pointerUp, 100ms},
    };
    // Each event is queued with its age from the script, oldest first.
    for (const auto& [kind, age] : script) {
        WindowEvent event;
        event.kind = kind;
        event.x = 12;
        event.y = 34;
        ASSERT_TRUE(queuePointerEvent(event, age)) << SDL_GetError();
    }
    // Taken just before the poll, so each age below is measured from nearly the same moment the
    // poll uses.
    const auto polledAt = steady_clock::now();
    const auto received = platform::window::pollTimedEvents();
    ASSERT_EQ(received.size(), script.size());
    for (std::size_t index = 0; index < script.size(); ++index) {
        EXPECT_EQ(received[index].event.kind, script[index].first);
        EXPECT_EQ(received[index].event.x, 12);
        // SDL counts whole milliseconds, and the script took its own time to queue.
        const auto age = duration_cast<milliseconds>(polledAt - received[index].time);
        // Ages of 900, 500 and 100 ms must each come back within 25 ms.
        EXPECT_NEAR(double(age.count()), double(script[index].second.count()), 25) << index;
    }
    // The first and last events were queued 900 - 100 = 800 ms apart. Both times derive from one
    // tick reading, so only whole-millisecond rounding separates them, hence the 3 ms tolerance.
    const auto spacing = duration_cast<milliseconds>(received[2].time - received[0].time);
    EXPECT_NEAR(double(spacing.count()), 800, 3);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
