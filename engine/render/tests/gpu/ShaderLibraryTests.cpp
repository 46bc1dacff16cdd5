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

// An entry of the right key whose contents its digest vouches for, but which does not hold one
// valid module for each entry point, is compiled again and stored anew, and the driver never
// sees what it held: it only costs time.
TEST_F(RendererTest, AStoredProgramOfTheWrongShapeIsCompiledAgainAndStoredAnew)
{
    useOwnStartupCache();
    const std::filesystem::path entry = m_cacheHome.path() / "vollary" / std::string(programEntry);
    ASSERT_TRUE(ShaderLibrary::make(*m_device, ShaderProgram::source()));
    const std::vector<std::uint8_t> stored = platform::readFile(entry);
    ASSERT_GT(stored.size(), keyOffset + sizeof(StartupCache::Key));
    StartupCache::Key key{};
    std::memcpy(key.data(), stored.data() + keyOffset, key.size());
    const auto contents = StartupCache::read(programEntry, key, stored.size());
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
        ASSERT_TRUE(StartupCache::write(programEntry, key, shape.make(*contents)));
        EXPECT_TRUE(ShaderLibrary::make(*m_device, ShaderProgram::source())) << shape.what;
        EXPECT_EQ(platform::readFile(entry), stored) << shape.what;
    }
}
