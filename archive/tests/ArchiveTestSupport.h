#pragma once

// A scratch folder per test, and the means to write archives by hand: split a real archive into
// its manifest and payload, edit the manifest, put the bytes back together.

#include "TemporaryFolder.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace archive_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh temporary folder, removed with its contents on destruction.
class ScratchFolder {
public:
    std::filesystem::path pathOf(std::string_view name) const { return m_folder.path() / name; }
    // Writes the file (creating its folders) and returns its path.
    std::filesystem::path writeFile(std::string_view name, const Bytes& bytes) const;

private:
    TemporaryFolder m_folder;
};

class ScratchFolderTest : public ::testing::Test {
protected:
    std::filesystem::path pathOf(std::string_view name) const { return m_folder.pathOf(name); }
    std::filesystem::path writeFile(std::string_view name, const Bytes& bytes) const
    {
        return m_folder.writeFile(name, bytes);
    }

private:
    ScratchFolder m_folder;
};

Bytes bytesOf(std::string_view text);
// Text-like bytes that compress well, different for every seed.
Bytes compressibleBytes(std::size_t length, std::uint32_t seed);
Bytes readAll(const std::filesystem::path& path);
void writeAll(const std::filesystem::path& path, const Bytes& bytes);

struct ArchiveParts {
    platform::json::Value manifest;
    Bytes payload;
};

ArchiveParts splitArchive(const Bytes& archive);
Bytes assembleArchive(std::string_view manifestText, const Bytes& payload);
Bytes assembleArchive(const ArchiveParts& parts);
// The archive with its manifest edited and re-encoded; the payload stays as it was.
Bytes withEditedManifest(const Bytes& archive,
                         const std::function<void(platform::json::Value&)>& edit);

} // namespace archive_test
