/*
 * Tests how TableLinkSettings reads where a hosting table listens and where a joining table
 * connects. The first test is a table of host specifications, either a scope word with an optional
 * port or a literal address. The second checks precedence between the environment variable, the
 * settings file and the built-in default. SettingsFolder points XDG_CONFIG_HOME at a fresh
 * temporary folder and unsets the settings variable, so neither the real environment nor a real
 * settings file affects the result.
 */
#include "platform/session/TableLinkSettings.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace platform::session;

namespace {

// An XDG config folder of the test's own, and the variable unset, for as long as it lives.
class SettingsFolder {
public:
    // Creates the subfolder the settings file lives in, as the path check in the precedence test
    // shows, so that `write` can create the file.
    SettingsFolder() { std::filesystem::create_directories(m_folder.path() / "tallowick"); }

    void write(const std::string& text) const
    {
        // Writes to whatever path `settingsFile()` computes from the redirected environment.
        // `std::ofstream` truncates by default, so each call replaces the file's whole contents.
        std::ofstream(TableLinkSettings::settingsFile()) << text;
    }

    void setVariable(const char* value) { m_variable.set(value); }

    const std::filesystem::path& folder() const { return m_folder.path(); }

private:
    // Member order matters here. The folder is constructed first because the next member reads its
    // path. Destruction runs in reverse, so both environment members are destroyed before the
    // folder.
    TemporaryFolder m_folder;
    ScopedEnvironment m_configHome{"XDG_CONFIG_HOME", m_folder.path().c_str()};
    ScopedEnvironment m_variable{std::string(TableLinkSettings::environmentVariable).c_str(),
                                 nullptr};
};

} // namespace

TEST(TableLinkSettings, ReadsWhereToListenFromScopesAndAddresses)
{
    struct Case {
        std::string text;
        std::optional<HostConfiguration> expected;
    };
    // In these cases a scope word without a port gives port 0 for "loopback" and
    // `defaultNetworkPort` for "network". Ports must lie in 0..65535 and be all digits. Host names
    // are rejected. An IPv6 address needs brackets only when a port follows, and brackets without
    // a port are rejected, which is why "[::1]" fails while "::1" passes.
    const std::vector<Case> cases = {
        {"loopback", HostConfiguration{.port = 0, .bindAddress = "127.0.0.1"}},
        {"loopback:4100", HostConfiguration{.port = 4100, .bindAddress = "127.0.0.1"}},
        {"network", HostConfiguration{.port = TableLinkSettings::defaultNetworkPort,
                                      .bindAddress = "0.0.0.0"}},
        {"network:0", HostConfiguration{.port = 0, .bindAddress = "0.0.0.0"}},
        {"network:65535", HostConfiguration{.port = 65535, .bindAddress = "0.0.0.0"}},
        {"192.168.1.20:4100", HostConfiguration{.port = 4100, .bindAddress = "192.168.1.20"}},
        {"127.0.0.1", HostConfiguration{.port = 0, .bindAddress = "127.0.0.1"}},
        {"::1", HostConfiguration{.port = 0, .bindAddress = "::1"}},
        {"[::1]:4100", HostConfiguration{.port = 4100, .bindAddress = "::1"}},
        {"network:65536", std::nullopt},
        {"network:-1", std::nullopt},
        {"network:", std::nullopt},
        {"network:12x", std::nullopt},
        {"lan", std::nullopt},
        {"table.local:4100", std::nullopt},
        {"[::1]", std::nullopt},
        {"[::1]:", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& each : cases) {
        // Quotes the text so that a failure in the empty case still shows which case it was.
        SCOPED_TRACE("\"" + each.text + "\"");
        EXPECT_EQ(TableLinkSettings::parseHost(each.text), each.expected);
    }
}

TEST(TableLinkSettings, TheVariableComesBeforeTheFileAndLoopbackIsTheDefault)
{
    SettingsFolder settings;
    EXPECT_EQ(TableLinkSettings::settingsFile(),
              settings.folder() / "tallowick" / "tablelink.conf");
    EXPECT_EQ(TableLinkSettings::defaultHostConfiguration(), HostConfiguration{});

    // The comment line is skipped, and the "port = 9" line does not change the port chosen. The
    // "host" line is read despite the spaces around it, giving port 4200 on all addresses.
    settings.write("# where the table listens\nport = 9\n  host = network:4200  \n");
    EXPECT_EQ(TableLinkSettings::defaultHostConfiguration(),
              (HostConfiguration{.port = 4200, .bindAddress = "0.0.0.0"}));

    settings.setVariable("127.0.0.1:0");
    EXPECT_EQ(TableLinkSettings::defaultHostConfiguration(),
              (HostConfiguration{.port = 0, .bindAddress = "127.0.0.1"}));
    // A value that reads as nothing leaves the choice to the file.
    settings.setVariable("everywhere");
    EXPECT_EQ(TableLinkSettings::defaultHostConfiguration(),
              (HostConfiguration{.port = 4200, .bindAddress = "0.0.0.0"}));

    // An unreadable value in the file does not fail. It falls back to the same configuration as
    // having no file at all.
    settings.write("host = nowhere\n");
    EXPECT_EQ(TableLinkSettings::defaultHostConfiguration(), HostConfiguration{});
}

TEST(TableLinkSettings, ReadsAJoinAddressWithItsPort)
{
    // Unlike parseHost, the port here is optional and stays `nullopt` when absent. Scope words and
    // host names are still refused.
    EXPECT_EQ(TableLinkSettings::parseAddress("192.168.1.20:4100"),
              (TableAddress{.address = "192.168.1.20", .port = 4100}));
    EXPECT_EQ(TableLinkSettings::parseAddress("[fe80::1]:4100"),
              (TableAddress{.address = "fe80::1", .port = 4100}));
    EXPECT_EQ(TableLinkSettings::parseAddress("fe80::1"),
              (TableAddress{.address = "fe80::1", .port = std::nullopt}));
    EXPECT_EQ(TableLinkSettings::parseAddress("10.0.0.1:"), std::nullopt);
    EXPECT_EQ(TableLinkSettings::parseAddress("host:4100"), std::nullopt);
}
