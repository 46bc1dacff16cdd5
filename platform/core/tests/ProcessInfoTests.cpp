/*
 * Checks ProcessInfo and Folders against inputs each test builds itself: a fake sysfs tree of
 * thermal zones and trip points for thermalState, and environment variables plus a user-dirs.dirs
 * file under XDG_CONFIG_HOME for the folder lookups. Every tree lives in its own TemporaryFolder,
 * so no case sees another's files. ScopedEnvironment objects set a variable, or clear it when
 * given nullptr, as the absent-variable checks rely on. The Folders tests show the order of
 * sources: a user-dirs.dirs entry first, then the XDG_*_DIR variable, then a fixed folder inside
 * HOME.
 */
#include "platform/core/Folders.h"
#include "platform/core/ProcessInfo.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Folders;
using platform::ProcessInfo;
using platform::ThermalState;

namespace {

// Parent folders are created first, so a deep path such as thermal_zone0/trip_point_0_type needs
// no preparation; the temporary stream is flushed and closed at the end of the statement.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// One trip point, written as a trip_point_N_type and trip_point_N_temp pair, with its temperature
// in the same units as the zone's temp file.
struct Trip {
    const char* type;
    long long temperature;
};

struct Zone {
    const char* temperature; // File content; nullptr for a zone without a readable temp.
    std::vector<Trip> trips;
};

// Zones are numbered from 0 in vector order, so the first case entry becomes thermal_zone0. The
// root is returned so the caller can hand it straight to thermalState.
fs::path makeSysfs(const fs::path& root, const std::vector<Zone>& zones)
{
    const fs::path thermal = root / "class" / "thermal";
    fs::create_directories(thermal);
    // Cooling devices sit beside the zones and are no zones.
    writeText(thermal / "cooling_device0" / "type", "Processor\n");
    for (std::size_t index = 0; index < zones.size(); ++index) {
        const fs::path zone = thermal / ("thermal_zone" + std::to_string(index));
        fs::create_directories(zone);
        // A null temperature leaves the zone with no temp file at all, which the "unreadable
        // temperature" case needs.
        if (zones[index].temperature) {
            writeText(zone / "temp", zones[index].temperature);
        }
        for (std::size_t trip = 0; trip < zones[index].trips.size(); ++trip) {
            const std::string stem = "trip_point_" + std::to_string(trip);
            // Both trip files end in a newline, like the zone temperatures in the cases, so the
            // parsing under test has to accept a trailing newline.
            writeText(zone / (stem + "_type"), std::string(zones[index].trips[trip].type) + "\n");
            writeText(zone / (stem + "_temp"),
                      std::to_string(zones[index].trips[trip].temperature) + "\n");
        }
    }
    return root;
}

} // namespace

// With laptopTrips, 65000 passes only the active trip at 60000 and stays nominal; 80000 reaches
// passive and gives fair; 99000 is past hot at 95000 and gives serious; 105000 reaches critical.
// Trips at 0 or below are expected to count as unused. The cooler-zone case shows that each zone
// is judged against its own trips, not by raw temperature: 90000 under a 100000 passive trip is
// nominal, while 50000 over a 45000 one is fair, and the worst zone wins.
TEST(ProcessInfo, ThermalStateComesFromTheZoneUnderMostPressure)
{
    const std::vector<Trip> laptopTrips = {
        {"active", 60000}, {"passive", 80000}, {"hot", 95000}, {"critical", 105000}};
    const struct {
        const char* name;
        std::vector<Zone> zones;
        ThermalState expected;
    } cases[] = {
        {"no zones", {}, ThermalState::nominal},
        {"cool", {{"45000\n", laptopTrips}}, ThermalState::nominal},
        {"fans only", {{"65000\n", laptopTrips}}, ThermalState::nominal},
        {"at passive", {{"80000\n", laptopTrips}}, ThermalState::fair},
        {"above hot", {{"99000\n", laptopTrips}}, ThermalState::serious},
        {"at critical", {{"105000\n", laptopTrips}}, ThermalState::critical},
        {"no trip points", {{"120000\n", {}}}, ThermalState::nominal},
        {"unused trip point",
         {{"50000\n", {{"passive", 0}, {"critical", -273200}}}},
         ThermalState::nominal},
        {"unreadable temperature",
         {{nullptr, laptopTrips}, {"garbage\n", laptopTrips}},
         ThermalState::nominal},
        // The hotter zone is far from its trips; the cooler one throttles already.
        {"cooler zone throttling",
         {{"90000\n", {{"passive", 100000}}}, {"50000\n", {{"passive", 45000}}}},
         ThermalState::fair},
        {"worst of several",
         {{"81000\n", laptopTrips}, {"40000\n", laptopTrips}, {"96000\n", laptopTrips}},
         ThermalState::serious},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder folder;
        const fs::path root = makeSysfs(folder.path() / "sys", testCase.zones);
        EXPECT_EQ(ProcessInfo::thermalState(root), testCase.expected) << testCase.name;
    }
    // A root that does not exist must give nominal rather than an error.
    TemporaryFolder empty;
    EXPECT_EQ(ProcessInfo::thermalState(empty.path() / "missing"), ThermalState::nominal);
}

// The arguments first come from the running test binary, so argv[0] must contain its name.
// setArguments then replaces them with exactly the first two entries, and the terminating nullptr
// is not taken. The value "a=b" checks that a value containing '=' comes back whole, both from
// environmentValue and from the environment() map.
TEST(ProcessInfo, ArgumentsEnvironmentAndHost)
{
    ProcessInfo processInfo;
    ASSERT_FALSE(processInfo.arguments().empty());
    EXPECT_NE(processInfo.arguments()[0].find("platform_core_tests"), std::string::npos);

    char first[] = "program";
    char second[] = "--live-device-qa";
    char* argv[] = {first, second, nullptr};
    processInfo.setArguments(2, argv);
    EXPECT_EQ(processInfo.arguments(), (std::vector<std::string>{"program", "--live-device-qa"}));

    const ScopedEnvironment value("PLATFORM_CORE_TEST_VALUE", "a=b");
    const ScopedEnvironment absent("PLATFORM_CORE_TEST_ABSENT", nullptr);
    EXPECT_EQ(processInfo.environmentValue("PLATFORM_CORE_TEST_VALUE"), "a=b");
    EXPECT_EQ(processInfo.environmentValue("PLATFORM_CORE_TEST_ABSENT"), std::nullopt);
    EXPECT_EQ(processInfo.environment().at("PLATFORM_CORE_TEST_VALUE"), "a=b");
    EXPECT_FALSE(processInfo.environment().contains("PLATFORM_CORE_TEST_ABSENT"));

    EXPECT_FALSE(processInfo.hostName().empty());
}

// 64 << 20 is 67108864 bytes, each set to 1, so every page is touched. The footprint only has to
// grow by half of that, 32 MiB, which leaves room for memory counted or freed elsewhere. The block
// is read after the measurement, so it stays in use until then.
TEST(ProcessInfo, FootprintFollowsTouchedMemory)
{
    const ProcessInfo& processInfo = ProcessInfo::shared();
    const std::uint64_t before = processInfo.physicalFootprintBytes();
    EXPECT_GT(before, 0u);
    constexpr std::size_t size = 64 << 20;
    std::vector<char> block(size, 1);
    EXPECT_GE(processInfo.physicalFootprintBytes(), before + size / 2);
    EXPECT_EQ(block[size - 1], 1);
}

TEST(Folders, FollowXdgSettingsAndFallBackToHomeFolders)
{
    TemporaryFolder folder;
    const fs::path home = folder.path() / "home";
    const fs::path configuration = folder.path() / "config";
    const ScopedEnvironment homeVariable("HOME", home.c_str());
    const ScopedEnvironment configurationHome("XDG_CONFIG_HOME", configuration.c_str());
    // These two are not const, so set() can change them halfway through the test.
    ScopedEnvironment dataHome("XDG_DATA_HOME", nullptr);
    ScopedEnvironment documentsFolder("XDG_DOCUMENTS_DIR", nullptr);
    const ScopedEnvironment videosFolder("XDG_VIDEOS_DIR", nullptr);

    // Without user-dirs.dirs: the fallbacks in the home folder.
    EXPECT_EQ(Folders::documents(), home / "Documents");
    EXPECT_EQ(Folders::movies(), home / "Videos");
    EXPECT_EQ(Folders::applicationSupport(), home / ".local/share");

    // The environment variable is used here only because no user-dirs.dirs exists yet. Once the
    // file is written, its entry wins even though this variable is still set. A relative
    // XDG_DATA_HOME is ignored, and the home fallback stays in place.
    documentsFolder.set("/from/environment/docs");
    dataHome.set("relative/is/ignored");
    EXPECT_EQ(Folders::documents(), "/from/environment/docs");
    EXPECT_EQ(Folders::applicationSupport(), home / ".local/share");
    dataHome.set("/data/home");
    EXPECT_EQ(Folders::applicationSupport(), "/data/home");

    // The file exercises several rules: the comment line is skipped, the later of two DOCUMENTS
    // lines wins even with leading spaces, $HOME is expanded, \" inside the quotes becomes a plain
    // quote, and VIDEOS feeds movies().
    writeText(configuration / "user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n"
                                                "  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                "XDG_VIDEOS_DIR=\"/srv/V\\\"ideos\"\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    EXPECT_EQ(Folders::documents(), home / "Dokumente");
    EXPECT_EQ(Folders::movies(), "/srv/V\"ideos");

    // A folder set to $HOME is disabled: the next source decides.
    writeText(configuration / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(Folders::movies(), home / "Videos");

    // resources() is the Resources folder beside the running executable, which /proc/self/exe
    // points to.
    EXPECT_EQ(Folders::resources(), fs::read_symlink("/proc/self/exe").parent_path() / "Resources");
    EXPECT_TRUE(fs::is_directory(Folders::temporary()));
}

// A FIFO, or a file of 1 << 20 = 1048576 bytes, must be ignored as a whole, even when its first
// line is valid. Lookup then falls back to HOME/Documents because XDG_DOCUMENTS_DIR is unset.
TEST(Folders, IgnoreAUserDirsFileThatIsNoSmallRegularFile)
{
    TemporaryFolder folder;
    const fs::path home = folder.path() / "home";
    const fs::path configuration = folder.path() / "config";
    fs::create_directories(configuration);
    const ScopedEnvironment homeVariable("HOME", home.c_str());
    const ScopedEnvironment configurationHome("XDG_CONFIG_HOME", configuration.c_str());
    const ScopedEnvironment documentsFolder("XDG_DOCUMENTS_DIR", nullptr);

    // A FIFO without a writer: reading it would wait for ever.
    ASSERT_EQ(::mkfifo((configuration / "user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(Folders::documents(), home / "Documents");

    // Far beyond what the desktop writes, with a valid line at its start.
    fs::remove(configuration / "user-dirs.dirs");
    writeText(configuration / "user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n" + std::string(1 << 20, '#'));
    EXPECT_EQ(Folders::documents(), home / "Documents");
}
