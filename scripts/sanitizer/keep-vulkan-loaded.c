// Preloaded into the sanitized tests by scripts/test. The Vulkan loader unloads the driver and
// the validation layer when the last instance ends, and the leak check at exit then can neither
// name what they allocated nor match it against the suppressions. Opened through here, they are
// never unloaded; every other library is opened as asked.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

typedef void* (*OpenFunction)(const char*, int);

static int staysLoaded(const char* path)
{
    static const char* const names[] = {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"};
    if (path == NULL) {
        return 0;
    }
    const char* const slash = strrchr(path, '/');
    const char* const name = slash != NULL ? slash + 1 : path;
    for (size_t index = 0; index < sizeof names / sizeof names[0]; ++index) {
        if (strcmp(name, names[index]) == 0) {
            return 1;
        }
    }
    return 0;
}

void* dlopen(const char* path, int flags)
{
    static OpenFunction next;
    OpenFunction open = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (open == NULL) {
        open = (OpenFunction)dlsym(RTLD_NEXT, "dlopen");
        __atomic_store_n(&next, open, __ATOMIC_RELEASE);
    }
    if (staysLoaded(path)) {
        flags |= RTLD_NODELETE;
    }
    return open(path, flags);
}
