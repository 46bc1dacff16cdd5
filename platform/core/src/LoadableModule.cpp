#include "platform/core/LoadableModule.h"

#include <dlfcn.h>

namespace platform {

LoadableModule::LoadableModule(std::filesystem::path file, const char* entryFunction)
    : m_file(std::move(file))
    , m_entryFunction(entryFunction)
{
}

const void* LoadableModule::loadedTable()
{
    std::call_once(m_loading, [this] {
        // Local: the module's own copies of the tree's libraries stay out of the program's way.
        void* handle = ::dlopen(m_file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return;
        }
        using EntryFunction = const void* (*)();
        const auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, m_entryFunction));
        if (entry == nullptr) {
            ::dlclose(handle);
            return;
        }
        m_table = entry();
    });
    return m_table;
}

} // namespace platform
