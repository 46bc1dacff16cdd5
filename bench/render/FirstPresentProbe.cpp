// Preloaded into a Vulkan program that is not ours (vkcube), so that bench_render_start can
// time it to its first presented frame the way it times its own programs: the first call of
// vkQueuePresentKHR that returns writes StartReport's byte. The program reaches the function
// through the loader's lookup functions (or the loader's exported function), which this library
// answers first and hands on to the loader; nothing else of the program changes. It names no Vulkan
// type: the handles it passes through are opaque pointers and the result a 32-bit enumeration.

#include "StartReport.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

using AnyFunction = void (*)();
using LookUp = AnyFunction (*)(void* owner, const char* name);
using Present = std::int32_t (*)(void* queue, const void* presentInformation);

std::atomic<Present> loaderPresent{nullptr};

LookUp loaderLookUp(const char* name)
{
    return reinterpret_cast<LookUp>(::dlsym(RTLD_NEXT, name));
}

std::int32_t presentAndReport(void* queue, const void* presentInformation)
{
    const Present present = loaderPresent.load();
    if (present == nullptr) {
        // -3 is VK_ERROR_INITIALIZATION_FAILED; unreachable, since this function is handed out
        // only once the loader's own is known.
        return -3;
    }
    const std::int32_t result = present(queue, presentInformation);
    StartReport::firstFramePresented();
    return result;
}

// The loader's function for name, or this library's in its place for the present call.
AnyFunction answer(const char* name, AnyFunction found)
{
    if (found != nullptr && name != nullptr && std::strcmp(name, "vkQueuePresentKHR") == 0) {
        loaderPresent.store(reinterpret_cast<Present>(found));
        return reinterpret_cast<AnyFunction>(&presentAndReport);
    }
    return found;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) AnyFunction vkGetDeviceProcAddr(void* device,
                                                                       const char* name)
{
    static const LookUp loader = loaderLookUp("vkGetDeviceProcAddr");
    return loader != nullptr ? answer(name, loader(device, name)) : nullptr;
}

__attribute__((visibility("default"))) AnyFunction vkGetInstanceProcAddr(void* instance,
                                                                         const char* name)
{
    static const LookUp loader = loaderLookUp("vkGetInstanceProcAddr");
    if (loader == nullptr) {
        return nullptr;
    }
    // A program that looks the device's lookup up through the instance gets this library's.
    if (name != nullptr && std::strcmp(name, "vkGetDeviceProcAddr") == 0 &&
        loader(instance, name) != nullptr) {
        return reinterpret_cast<AnyFunction>(&vkGetDeviceProcAddr);
    }
    return answer(name, loader(instance, name));
}

// A program that calls the loader's exported function directly.
__attribute__((visibility("default"))) std::int32_t
vkQueuePresentKHR(void* queue, const void* presentInformation)
{
    if (loaderPresent.load() == nullptr) {
        loaderPresent.store(reinterpret_cast<Present>(::dlsym(RTLD_NEXT, "vkQueuePresentKHR")));
    }
    return presentAndReport(queue, presentInformation);
}

} // extern "C"
