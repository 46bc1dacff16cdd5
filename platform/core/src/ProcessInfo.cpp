#include "platform/core/ProcessInfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

namespace fs = std::filesystem;

// Small kernel text files (sysfs values, statm) are read whole, up to a bound.
std::optional<std::string> readSmallFile(const fs::path& path)
{
    constexpr std::size_t limit = 4096;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text(limit, '\0');
    file.read(text.data(), static_cast<std::streamsize>(limit));
    if (file.bad()) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::int64_t> readInteger(const fs::path& path)
{
    const auto text = readSmallFile(path);
    if (!text) {
        return std::nullopt;
    }
    const std::string_view digits = trimmed(*text);
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// The pressure a trip point stands for once a zone's temperature has reached it: the kernel
// starts passive cooling (throttling) at "passive", which is the first sign of pressure; "hot"
// asks user space to shed load; "critical" is where the kernel shuts the machine down.
// "active" trip points only switch fans on, which is normal operation.
std::optional<ThermalState> pressureOfTripType(std::string_view type)
{
    if (type == "passive") {
        return ThermalState::fair;
    }
    if (type == "hot") {
        return ThermalState::serious;
    }
    if (type == "critical") {
        return ThermalState::critical;
    }
    return std::nullopt;
}

ThermalState zoneState(const fs::path& zone)
{
    const auto temperature = readInteger(zone / "temp"); // Millidegrees Celsius.
    if (!temperature) {
        return ThermalState::nominal;
    }

    ThermalState state = ThermalState::nominal;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(zone, error)) {
        // Trip points come as trip_point_<N>_type with a matching trip_point_<N>_temp.
        const std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "trip_point_";
        constexpr std::string_view typeSuffix = "_type";
        if (!name.starts_with(prefix) || !name.ends_with(typeSuffix)) {
            continue;
        }
        const auto typeText = readSmallFile(entry.path());
        if (!typeText) {
            continue;
        }
        const auto pressure = pressureOfTripType(trimmed(*typeText));
        if (!pressure) {
            continue;
        }
        const std::string stem = name.substr(0, name.size() - typeSuffix.size());
        const auto tripTemperature = readInteger(zone / (stem + "_temp"));
        // Firmware reports unused trip points as zero or below.
        if (!tripTemperature || *tripTemperature <= 0) {
            continue;
        }
        if (*temperature >= *tripTemperature) {
            state = std::max(state, *pressure);
        }
    }
    return state;
}

} // namespace

ProcessInfo& ProcessInfo::shared()
{
    static ProcessInfo processInfo;
    return processInfo;
}

ProcessInfo::ProcessInfo()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string commandLine((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < commandLine.size()) {
        std::size_t end = commandLine.find('\0', start);
        if (end == std::string::npos) {
            end = commandLine.size();
        }
        m_arguments.emplace_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
}

void ProcessInfo::setArguments(int argc, char** argv)
{
    m_arguments.clear();
    for (int index = 0; index < argc && argv[index]; ++index) {
        m_arguments.emplace_back(argv[index]);
    }
}

std::optional<std::string> ProcessInfo::environmentValue(std::string_view name) const
{
    if (name.empty() || name.find('=') != std::string_view::npos) {
        return std::nullopt;
    }
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) {
        return std::nullopt;
    }
    return std::string(value);
}

std::map<std::string, std::string> ProcessInfo::environment() const
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view assignment(*entry);
        const std::size_t equals = assignment.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // The first of duplicate names is the one getenv gives.
        variables.emplace(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    return variables;
}

std::string ProcessInfo::hostName() const
{
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return std::string(name.data());
}

ThermalState ProcessInfo::thermalState() const
{
    return thermalState("/sys");
}

// Every zone is held against its own trip points and the zone under the most pressure gives
// the state: a zone with low trip points can be throttling while a hotter one is not.
ThermalState ProcessInfo::thermalState(const fs::path& sysfsRoot)
{
    ThermalState state = ThermalState::nominal;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sysfsRoot / "class" / "thermal", error)) {
        if (entry.path().filename().string().starts_with("thermal_zone")) {
            state = std::max(state, zoneState(entry.path()));
        }
    }
    return state;
}

std::uint64_t ProcessInfo::physicalFootprintBytes() const
{
    // statm: total size, then resident pages, then more.
    const auto text = readSmallFile("/proc/self/statm");
    if (!text) {
        return 0;
    }
    const std::string_view fields(*text);
    const std::size_t secondField = fields.find(' ');
    if (secondField == std::string_view::npos) {
        return 0;
    }
    std::uint64_t residentPages = 0;
    const char* first = fields.data() + secondField + 1;
    if (std::from_chars(first, fields.data() + fields.size(), residentPages).ec != std::errc()) {
        return 0;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) {
        return 0;
    }
    const auto pageBytes = static_cast<std::uint64_t>(pageSize);
    if (residentPages > UINT64_MAX / pageBytes) {
        return UINT64_MAX;
    }
    return residentPages * pageBytes;
}

} // namespace platform
