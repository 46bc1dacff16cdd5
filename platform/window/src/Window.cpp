/*
 * Wraps one SDL window made for Vulkan rendering. make starts SDL's video subsystem and creates
 * the window, and the destructor destroys it and quits video, balancing that start. Vulkan
 * instance extensions come from SDL, either for this window or for the video driver alone.
 * makeSwapchain makes an SDL surface on the device's instance and passes it, with the drawable
 * size in pixels, to gpu::WindowSurface. Requested sizes are raised to at least 1 and capped at
 * INT_MAX before they reach SDL.
 */
#include "platform/window/Window.h"

#include "platform/gpu/internal/WindowSurface.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <algorithm>
#include <climits>
#include <vulkan/vulkan.h>

namespace platform::window {

namespace {

// SDL reports through its error string; its log output is silenced.
void ignoreLogMessage(void*, int, SDL_LogPriority, const char*) {}

// Caps an unsigned size at the largest int, since SDL's size calls take int: 3000000000 becomes
// 2147483647 instead of turning negative in a plain cast.
int screenCoordinate(std::uint32_t value)
{
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

// SDL answers for its video driver; the window may be null.
std::vector<std::string> surfaceInstanceExtensions(SDL_Window* window)
{
    unsigned int count = 0;
    // The first call only reports how many names there are. The second fills an array of that size
    // and may set count again, which is why the result is cut at count. A failure in either call
    // yields an empty list.
    if (SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr) != SDL_TRUE) {
        return {};
    }
    std::vector<const char*> names(count);
    if (SDL_Vulkan_GetInstanceExtensions(window, &count, names.data()) != SDL_TRUE) {
        return {};
    }
    return {names.begin(), names.begin() + count};
}

} // namespace

Window::Window(SDL_Window* window)
    : m_window(window)
{
}

Window::~Window()
{
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Window> Window::make(const std::string& title, std::uint32_t width,
                                     std::uint32_t height, std::string* whyUnavailable)
{
    // Appends SDL's current error text to the reason when the caller gave somewhere to write it;
    // the null return converts to an empty unique_ptr.
    const auto fail = [&](const std::string& reason) {
        if (whyUnavailable != nullptr) {
            *whyUnavailable = reason + ": " + SDL_GetError();
        }
        return nullptr;
    };
    SDL_LogSetOutputFunction(&ignoreLogMessage, nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail("SDL has no video driver");
    }
    SDL_Window* window = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        screenCoordinate(std::max(width, 1u)), screenCoordinate(std::max(height, 1u)),
        SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        // The reason is formed first. Then the video start above is released, since no Window will
        // exist to release it.
        std::unique_ptr<Window> nothing = fail("the window cannot be made");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nothing;
    }
    return std::unique_ptr<Window>(new Window(window));
}

std::vector<std::string> Window::vulkanInstanceExtensions() const
{
    return surfaceInstanceExtensions(m_window);
}

// Returns empty without starting video when nothing has started it. Otherwise it asks with a null
// window, so the answer is the video driver's.
std::vector<std::string> Window::windowSystemVulkanInstanceExtensions()
{
    // SDL knows the surface extensions once its video layer has loaded Vulkan for a window.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return {};
    }
    return surfaceInstanceExtensions(nullptr);
}

std::vector<std::string> Window::vulkanPresentationDeviceExtensions()
{
    return {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
}

std::shared_ptr<gpu::Swapchain>
Window::makeSwapchain(const std::shared_ptr<gpu::Device>& device) const
{
    if (device == nullptr) {
        return nullptr;
    }
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    // The surface goes on the Vulkan instance the device was made from. If SDL cannot make it, no
    // swapchain is made.
    if (SDL_Vulkan_CreateSurface(m_window, gpu::WindowSurface::instanceOf(*device), &surface) !=
        SDL_TRUE) {
        return nullptr;
    }
    return gpu::WindowSurface::makeSwapchain(device, surface, drawableWidth(), drawableHeight());
}

// Pixels, which with SDL_WINDOW_ALLOW_HIGHDPI can exceed the window size in screen coordinates; a
// negative value reads as 0.
std::uint32_t Window::drawableWidth() const
{
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(m_window, &width, &height);
    return static_cast<std::uint32_t>(std::max(width, 0));
}

std::uint32_t Window::drawableHeight() const
{
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(m_window, &width, &height);
    return static_cast<std::uint32_t>(std::max(height, 0));
}

void Window::setMinimumSize(std::uint32_t width, std::uint32_t height)
{
    SDL_SetWindowMinimumSize(m_window, screenCoordinate(std::max(width, 1u)),
                             screenCoordinate(std::max(height, 1u)));
}

// Enlarges only the sides below the minimum and returns whether it resized. At 200x120 with a
// minimum of 300x180 it sets 300x180, and at 350x120 it sets 350x180. At 320x200 it changes
// nothing and returns false.
bool Window::holdToMinimumSize()
{
    int width = 0;
    int height = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    SDL_GetWindowMinimumSize(m_window, &minimumWidth, &minimumHeight);
    if (width >= minimumWidth && height >= minimumHeight) {
        return false;
    }
    SDL_SetWindowSize(m_window, std::max(width, minimumWidth), std::max(height, minimumHeight));
    return true;
}

void Window::setSize(std::uint32_t width, std::uint32_t height)
{
    SDL_SetWindowSize(m_window, screenCoordinate(std::max(width, 1u)),
                      screenCoordinate(std::max(height, 1u)));
}

// Drains every queued SDL event, so none of them reach a later read of the queue. A quit event, or
// a close of this window matched by its ID, sets m_closeRequested. Nothing here clears it, so once
// it is set every later call returns false.
bool Window::pumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
             event.window.windowID == SDL_GetWindowID(m_window))) {
            m_closeRequested = true;
        }
    }
    return !m_closeRequested;
}

} // namespace platform::window
