#pragma once

// What the process knows about itself and its machine: arguments, environment, host name,
// thermal pressure from the kernel's thermal zones and the memory it occupies.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ThermalState { nominal, fair, serious, critical };

class ProcessInfo {
public:
    static ProcessInfo& shared();

    // Reads the arguments from /proc/self/cmdline until main hands them over.
    ProcessInfo();

    // Called by main before anything reads the arguments.
    void setArguments(int argc, char** argv);
    const std::vector<std::string>& arguments() const { return m_arguments; }

    std::optional<std::string> environmentValue(std::string_view name) const;
    std::map<std::string, std::string> environment() const;
    std::string hostName() const;

    ThermalState thermalState() const;
    // The state below a sysfs root (normally /sys) whose class/thermal holds the zones.
    static ThermalState thermalState(const std::filesystem::path& sysfsRoot);

    // The resident set size of the process; 0 when it cannot be read.
    std::uint64_t physicalFootprintBytes() const;

private:
    std::vector<std::string> m_arguments;
};

} // namespace platform
