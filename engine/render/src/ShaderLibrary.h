#pragma once

// The shader program compiled for one device: a module per entry point, looked up by the
// entry point's name (each module's own entry point is `main`).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {
class Device;
class ShaderModule;
} // namespace platform::gpu

class ShaderLibrary {
public:
    // Compiles every entry point of the program from source, or takes the program compiled
    // from the same source out of the start-up cache (and stores it there after compiling);
    // none when any of them does not compile (a source without an entry point's block has no
    // `main` for it) or its module cannot be made. The compiler's diagnostics are dropped.
    static std::optional<ShaderLibrary> make(platform::gpu::Device& device,
                                             std::string_view source);
    // Starts reading and checking the program stored for source on a thread of its own: the
    // part of make that needs no device, and most of its time when the program is stored. The
    // next make for the same source takes what it found rather than reading the file again; a
    // later call replaces an earlier one's that no make took.
    static void readStoredProgramAhead(std::string_view source);

    // The module of that entry point, or none.
    std::shared_ptr<platform::gpu::ShaderModule> function(std::string_view named) const;

private:
    // The modules of every entry point's words, in the order of the program's entry points.
    static std::optional<ShaderLibrary>
    withModules(platform::gpu::Device& device,
                const std::vector<std::vector<std::uint32_t>>& programs);

    std::map<std::string, std::shared_ptr<platform::gpu::ShaderModule>, std::less<>> m_functions;
};
