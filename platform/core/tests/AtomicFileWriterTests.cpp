#include "platform/core/AtomicFileWriter.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = platform::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(AtomicFileWriter, WritesAndReplacesLeavingOnlyTheTarget)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "report.json";
    platform::writeFileAtomically(target, std::string_view("first version, longer"));
    EXPECT_EQ(readText(target), "first version, longer");

    platform::writeFileAtomically(target, std::string_view("second"));
    EXPECT_EQ(readText(target), "second");

    const std::byte bytes[] = {std::byte{0}, std::byte{0xFF}, std::byte{7}};
    platform::writeFileAtomically(target, bytes);
    EXPECT_EQ(platform::readFile(target), (std::vector<std::uint8_t>{0, 0xFF, 7}));

    platform::writeFileAtomically(target, std::string_view());
    EXPECT_TRUE(platform::readFile(target).empty());
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"report.json"}));
}

TEST(AtomicFileWriter, FailuresThrowAndLeaveNoTemporary)
{
    TemporaryFolder folder;
    // The folder does not exist.
    EXPECT_THROW(platform::writeFileAtomically(folder.path() / "missing" / "file.bin",
                                               std::string_view("x")),
                 fs::filesystem_error);

    // The temporary is made, then the rename over a folder fails.
    const fs::path occupied = folder.path() / "occupied";
    fs::create_directories(occupied / "child");
    EXPECT_THROW(platform::writeFileAtomically(occupied, std::string_view("x")),
                 fs::filesystem_error);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"occupied"}));
    EXPECT_TRUE(fs::is_directory(occupied / "child"));
}

TEST(AtomicFileWriter, ReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    TemporaryFolder folder;
    const fs::path locked = folder.path() / "locked";
    fs::create_directories(locked);
    platform::writeFileAtomically(locked / "file.txt", std::string_view("old"));
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(platform::writeFileAtomically(locked / "file.txt", std::string_view("new")),
                 fs::filesystem_error);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(readText(locked / "file.txt"), "old");
    EXPECT_EQ(namesIn(locked), (std::vector<std::string>{"file.txt"}));
}

TEST(AtomicFileWriter, ReadFileRejectsMissingFilesAndFolders)
{
    TemporaryFolder folder;
    EXPECT_THROW(platform::readFile(folder.path() / "absent"), fs::filesystem_error);
    EXPECT_THROW(platform::readFile(folder.path()), fs::filesystem_error);
    EXPECT_FALSE(platform::readFile("/proc/self/statm").empty());
}
