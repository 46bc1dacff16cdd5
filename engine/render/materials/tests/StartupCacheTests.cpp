/*
 * Exercises the start-up cache. It checks how the cache folder is found from the environment and
 * how the key depends on its parts. It checks that an entry is read back only for the same name,
 * key and an acceptable size. It also checks that damaged files, a folder in place of an entry and
 * an unwritable cache folder all read as no entry. Fixture tests point XDG_CACHE_HOME at a fresh
 * temporary folder, so entries land in its vollary subfolder.
 */
#include "engine/render/materials/StartupCache.h"

#include "platform/core/AtomicFileWriter.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::byte> bytesOf(std::string_view text)
{
    // StartupCache::bytesOf gives a byte view; this copies it into a vector so it can be compared
    // with what read returns.
    const auto bytes = StartupCache::bytesOf(text);
    return {bytes.begin(), bytes.end()};
}

// A cache folder of its own for each test.
class StartupCacheTest : public ::testing::Test {
protected:
    TemporaryFolder m_home;
    // Members are built in declaration order, so this reads the path of m_home after that folder
    // exists.
    ScopedEnvironment m_cacheHome{"XDG_CACHE_HOME", m_home.path().c_str()};
    const StartupCache::Key m_key = StartupCache::keyOf({StartupCache::bytesOf("made from this")});

    std::filesystem::path entryFile() const { return m_home.path() / "vollary" / "entry"; }
};

} // namespace

TEST(StartupCacheFolder, UsesAnAbsoluteXdgCacheHomeElseTheHomeCache)
{
    ScopedEnvironment home("HOME", "/home/somebody");
    {
        ScopedEnvironment cacheHome("XDG_CACHE_HOME", "/var/cache/somebody");
        // An absolute XDG_CACHE_HOME is used as it is.
        EXPECT_EQ(StartupCache::folder(), "/var/cache/somebody/vollary");
    }
    {
        ScopedEnvironment relative("XDG_CACHE_HOME", "relative/cache");
        // A relative value is ignored just like an empty one, and the folder falls back to
        // HOME/.cache.
        EXPECT_EQ(StartupCache::folder(), "/home/somebody/.cache/vollary");
    }
    ScopedEnvironment noCacheHome("XDG_CACHE_HOME", "");
    EXPECT_EQ(StartupCache::folder(), "/home/somebody/.cache/vollary");
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is no folder at all.
    EXPECT_EQ(StartupCache::folder(), std::nullopt);
}

TEST(StartupCacheKey, DependsOnEveryPartAndWhereThePartsDivide)
{
    using StartupCache::bytesOf;
    using StartupCache::keyOf;
    EXPECT_EQ(keyOf({bytesOf("ab"), bytesOf("c")}), keyOf({bytesOf("ab"), bytesOf("c")}));
    // Moving where two parts divide changes the key, so the key is not a digest of the
    // concatenated bytes alone; a trailing empty part shows the same below.
    EXPECT_NE(keyOf({bytesOf("ab"), bytesOf("c")}), keyOf({bytesOf("a"), bytesOf("bc")}));
    EXPECT_NE(keyOf({bytesOf("ab"), bytesOf("c")}), keyOf({bytesOf("ab"), bytesOf("d")}));
    EXPECT_NE(keyOf({bytesOf("abc")}), keyOf({bytesOf("abc"), bytesOf("")}));
}

TEST_F(StartupCacheTest, ReadsBackWhatWasStoredForTheSameKeyOnly)
{
    const std::vector<std::byte> contents = bytesOf("the synthesised arrays");
    ASSERT_TRUE(StartupCache::write("entry", m_key, contents));
    // The third argument is the largest size the caller accepts; passing one byte less than the
    // entry's length is refused below.
    EXPECT_EQ(StartupCache::read("entry", m_key, contents.size()), contents);
    EXPECT_EQ(StartupCache::read("other", m_key, contents.size()), std::nullopt);
    const auto staleKey = StartupCache::keyOf({StartupCache::bytesOf("older")});
    EXPECT_EQ(StartupCache::read("entry", staleKey, contents.size()), std::nullopt);
    EXPECT_EQ(StartupCache::read("entry", m_key, contents.size() - 1), std::nullopt)
        << "more than the reader allows";
    std::vector<std::byte> into(contents.size());
    // Unlike read, readInto needs the buffer to be exactly the entry's size: both a shorter and a
    // longer buffer fail.
    EXPECT_TRUE(StartupCache::readInto("entry", m_key, into));
    EXPECT_EQ(into, contents);
    EXPECT_FALSE(StartupCache::readInto("entry", staleKey, into));
    std::vector<std::byte> shorter(contents.size() - 1);
    std::vector<std::byte> longer(contents.size() + 1);
    EXPECT_FALSE(StartupCache::readInto("entry", m_key, shorter));
    EXPECT_FALSE(StartupCache::readInto("entry", m_key, longer));
    // A new store replaces the entry.
    ASSERT_TRUE(StartupCache::write("entry", m_key, bytesOf("")));
    // An empty entry reads back as an empty vector, not as none.
    EXPECT_EQ(StartupCache::read("entry", m_key, 100), std::vector<std::byte>());
}

TEST_F(StartupCacheTest, ADamagedEntryReadsAsNone)
{
    const std::vector<std::byte> contents = bytesOf("pipeline cache data of some length");
    ASSERT_TRUE(StartupCache::write("entry", m_key, contents));
    const std::vector<std::uint8_t> whole = platform::readFile(entryFile());
    struct Damage {
        std::string what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    // Each damage touches a different part of the file the cache wrote: contents, magic, stored
    // digest, length, everything after the first 88 bytes, or the whole file.
    const std::vector<Damage> damages{
        {"a changed byte of the contents",
         [](auto& file) {
             file.back() ^= 0x01;
         }},
        {"a changed byte of the magic",
         [](auto& file) {
             file[0] ^= 0x20;
         }},
        {"a changed byte of the stored digest",
         [](auto& file) {
             file[60] ^= 0x01;
         }},
        {"the last byte cut off",
         [](auto& file) {
             file.pop_back();
         }},
        {"a byte appended",
         [](auto& file) {
             file.push_back(0);
         }},
        {"only the header",
         [](auto& file) {
             file.resize(88);
         }},
        {"an empty file",
         [](auto& file) {
             file.clear();
         }},
    };
    for (const Damage& damage : damages) {
        // Each case starts from a fresh copy of the intact file, so damages never combine.
        std::vector<std::uint8_t> file = whole;
        damage.apply(file);
        platform::writeFileAtomically(entryFile(), std::as_bytes(std::span(file)));
        EXPECT_EQ(StartupCache::read("entry", m_key, 1000), std::nullopt) << damage.what;
        std::vector<std::byte> into(contents.size());
        EXPECT_FALSE(StartupCache::readInto("entry", m_key, into)) << damage.what;
    }
    // A folder where the entry file should be must also read as none.
    std::filesystem::remove(entryFile());
    std::filesystem::create_directory(entryFile());
    EXPECT_EQ(StartupCache::read("entry", m_key, 1000), std::nullopt) << "a folder";
}

TEST_F(StartupCacheTest, AFolderThatCannotBeWrittenStoresNothing)
{
    // Skipped for the superuser, whose writes ignore the folder's permission bits.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into read-only folders";
    }
    std::filesystem::create_directories(m_home.path() / "vollary");
    ::chmod((m_home.path() / "vollary").c_str(), 0500);
    EXPECT_FALSE(StartupCache::write("entry", m_key, bytesOf("contents")));
    // Nothing was stored, so nothing is read; afterwards the folder is made writable again so the
    // temporary folder can be removed.
    EXPECT_EQ(StartupCache::read("entry", m_key, 100), std::nullopt);
    ::chmod((m_home.path() / "vollary").c_str(), 0700);
}
