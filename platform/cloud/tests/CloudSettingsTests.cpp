/*
 * Checks where the settings file is looked for, how its database line is read, that a file others
 * may read is passed over, and that the environment variable wins over the file. The fixture
 * points XDG_CONFIG_HOME at a fresh folder and sets the variable to empty text, so each test
 * starts with nothing configured.
 */
#include "platform/cloud/CloudRecordStore.h"
#include "platform/cloud/CloudSettings.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

using platform::CloudSettings;

class CloudSettingsTest : public ::testing::Test {
protected:
    // Only the owner may read and write the file by default, which the reading tests need, since a
    // file others may read is ignored.
    void writeSettings(const std::string& text,
                       fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write)
    {
        const fs::path file = m_configHome.path() / "tallowick" / "cloud.conf";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        fs::permissions(file, permissions);
    }

    TemporaryFolder m_configHome;
    // Built after the folder whose path it sets, and destroyed before it.
    ScopedEnvironment m_xdgConfigHome{"XDG_CONFIG_HOME", m_configHome.path().c_str()};
    ScopedEnvironment m_variable{CloudSettings::environmentVariable.data(), ""};
};

TEST_F(CloudSettingsTest, SettingsFileIsUnderTheXdgConfigFolderOrHome)
{
    EXPECT_EQ(CloudSettings::settingsFile(), m_configHome.path() / "tallowick" / "cloud.conf");

    // A relative XDG_CONFIG_HOME is passed over for the .config folder under HOME.
    const ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
    const ScopedEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(CloudSettings::settingsFile(), "/home/someone/.config/tallowick/cloud.conf");
}

TEST_F(CloudSettingsTest, NothingConfiguredMeansSignedOut)
{
    EXPECT_EQ(CloudSettings::connectionString(), std::nullopt);

    const auto store = platform::openConfiguredRecordStore();
    EXPECT_FALSE(store->isSignedIn());
    std::optional<platform::CloudSaveResult> answer;
    // The answer is checked right after without waiting, so a store that is not signed in answers
    // through the completion before save returns.
    store->save({.recordType = "T",
                 .recordName = "n",
                 .fields = {},
                 .owner = {},
                 .version = 0,
                 .modifiedMicroseconds = 0},
                [&](platform::CloudSaveResult result) { answer = std::move(result); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(std::get<platform::CloudError>(*answer).description,
              platform::notSignedInDescription);
}

TEST_F(CloudSettingsTest, ReadsTheDatabaseLineOfThePrivateSettingsFile)
{
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Only the first database line counts, with spaces and a carriage return trimmed; a commented
    // line, an empty value or another key gives none.
    const Case cases[] = {
        {"database = host=db.example dbname=maps\n", "host=db.example dbname=maps"},
        {"# a comment\n\n  database=dbname=maps  \r\ndatabase = second\n", "dbname=maps"},
        {"# database = dbname=commented\nother = x\n", std::nullopt},
        {"database =   \n", std::nullopt},
        {"databases = dbname=maps\n", std::nullopt},
    };
    for (const Case& entry : cases) {
        writeSettings(entry.text);
        EXPECT_EQ(CloudSettings::connectionString(), entry.expected) << entry.text;
    }
}

TEST_F(CloudSettingsTest, SettingsFileOthersMayReadIsIgnored)
{
    writeSettings("database = dbname=maps password=secret\n",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
    EXPECT_EQ(CloudSettings::connectionString(), std::nullopt);
    EXPECT_FALSE(platform::openConfiguredRecordStore()->isSignedIn());
}

TEST_F(CloudSettingsTest, EnvironmentVariableComesBeforeTheFile)
{
    writeSettings("database = dbname=from-file\n");
    const ScopedEnvironment variable(CloudSettings::environmentVariable.data(),
                                     "dbname=from-environment");
    EXPECT_EQ(CloudSettings::connectionString(), "dbname=from-environment");
    EXPECT_TRUE(platform::openConfiguredRecordStore()->isSignedIn());
}

} // namespace
