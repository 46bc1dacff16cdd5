#include "RenderTestSupport.h"
#include "ShaderLibrary.h"

#include "engine/render/ShaderProgram.h"
#include "engine/render/materials/StartupCache.h"

#include "platform/core/AtomicFileWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using render_test::RendererTest;

namespace {

constexpr std::string_view programEntry = "shader-program";
// Where the key of an entry lies in its file: after the 16-byte magic.
constexpr std::size_t keyOffset = 16;

std::vector<std::byte> wordsAsBytes(const std::vector<std::uint32_t>& words)
{
    const auto bytes = std::as_bytes(std::span(words));
    return {bytes.begin(), bytes.end()};
}

} // namespace

class ShaderLibraryTest : public RendererTest {
protected:
    // The program's entry as make stores it in the test's own cache, and the key it is under.
    struct StoredEntry {
        std::filesystem::path path;
        std::vector<std::uint8_t> bytes;
        StartupCache::Key key{};
    };
    StoredEntry storedEntry()
    {
        StoredEntry stored{m_cacheHome.path() / "vollary" / std::string(programEntry), {}, {}};
        EXPECT_TRUE(ShaderLibrary::make(*m_device, ShaderProgram::source()));
        stored.bytes = platform::readFile(stored.path);
        if (stored.bytes.size() >= keyOffset + stored.key.size()) {
            std::memcpy(stored.key.data(), stored.bytes.data() + keyOffset, stored.key.size());
        }
        return stored;
    }
};

// An entry of the right key whose contents its digest vouches for, but which does not hold one
// valid module for each entry point, is compiled again and stored anew, and the driver never
// sees what it held: it only costs time.
TEST_F(ShaderLibraryTest, AStoredProgramOfTheWrongShapeIsCompiledAgainAndStoredAnew)
{
    useOwnStartupCache();
    const StoredEntry stored = storedEntry();
    ASSERT_GT(stored.bytes.size(), keyOffset + sizeof(StartupCache::Key));
    const auto contents = StartupCache::read(programEntry, stored.key, stored.bytes.size());
    ASSERT_TRUE(contents);

    struct Shape {
        std::string what;
        std::function<std::vector<std::byte>(std::vector<std::byte>)> make;
    };
    const std::vector<Shape> shapes{
        {"nothing",
         [](auto) {
             return std::vector<std::byte>();
         }},
        {"a word count cut short",
         [](auto bytes) {
             bytes.resize(2);
             return bytes;
         }},
        {"the last module cut short",
         [](auto bytes) {
             bytes.resize(bytes.size() - 4);
             return bytes;
         }},
        {"a byte after the last module",
         [](auto bytes) {
             bytes.push_back(std::byte{0});
             return bytes;
         }},
        {"a first module of no words",
         [](auto) {
             return wordsAsBytes({0});
         }},
        {"a word count beyond the contents",
         [](auto) {
             return wordsAsBytes({0xffffffffu, 0x07230203u});
         }},
        {"a module for each entry point, none starting with the SPIR-V magic",
         [](auto) {
             std::vector<std::uint32_t> words;
             for (std::size_t entry = 0; entry < ShaderProgram::entryPoints.size(); ++entry) {
                 words.insert(words.end(), {6, 1, 2, 3, 4, 5, 6});
             }
             return wordsAsBytes(words);
         }},
        {"a module for each entry point, each a SPIR-V header over broken instructions",
         [](auto) {
             std::vector<std::uint32_t> words;
             for (std::size_t entry = 0; entry < ShaderProgram::entryPoints.size(); ++entry) {
                 words.insert(words.end(),
                              {9, 0x07230203u, 0x00010600u, 0, 20, 0, 0x00040007u, 1, 2, 3});
             }
             return wordsAsBytes(words);
         }},
    };
    for (const Shape& shape : shapes) {
        ASSERT_TRUE(StartupCache::write(programEntry, stored.key, shape.make(*contents)));
        EXPECT_TRUE(ShaderLibrary::make(*m_device, ShaderProgram::source())) << shape.what;
        EXPECT_EQ(platform::readFile(stored.path), stored.bytes) << shape.what;
    }
}

// A program read ahead of make is checked as one make reads itself, and serves one make only:
// a later make reads the cache again.
TEST_F(ShaderLibraryTest, AProgramReadAheadIsCheckedAndServesOneMake)
{
    useOwnStartupCache();
    const StoredEntry stored = storedEntry();
    ASSERT_GT(stored.bytes.size(), keyOffset + sizeof(StartupCache::Key));

    // Another source's read is never taken for this one.
    ShaderLibrary::readStoredProgramAhead("another program");
    for (int make = 0; make < 2; ++make) {
        ASSERT_TRUE(StartupCache::write(programEntry, stored.key, wordsAsBytes({0})));
        if (make == 0) {
            ShaderLibrary::readStoredProgramAhead(ShaderProgram::source());
        }
        EXPECT_TRUE(ShaderLibrary::make(*m_device, ShaderProgram::source())) << make;
        EXPECT_EQ(platform::readFile(stored.path), stored.bytes) << make;
    }
}
