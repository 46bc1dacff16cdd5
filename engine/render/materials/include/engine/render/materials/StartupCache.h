#pragma once

// The start-up cache: what the renderer would otherwise remake on every start (the synthesised
// material arrays, the shader program's pipeline cache), stored in the user's cache folder.
// Each entry is keyed by a SHA-256 digest of everything it was made from and carries a digest
// of its contents; an entry that is missing, of another key, cut short or altered reads as
// none, and its maker then makes it afresh and stores it over the old one.

#include "platform/crypto/Sha256.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace StartupCache {

using Key = platform::crypto::Sha256Digest;

// $XDG_CACHE_HOME/vollary when that is an absolute path, else ~/.cache/vollary; none when
// neither can be had.
std::optional<std::filesystem::path> folder();

// The digest of the parts, each preceded by its length, so that no two lists of parts that
// differ share a key.
Key keyOf(std::initializer_list<std::span<const std::byte>> parts);
std::span<const std::byte> bytesOf(std::string_view text);

// The contents stored under entryName for key: none when there is no cache folder, no such
// entry, or the entry is of another key, longer than maximumBytes, cut short or altered.
std::optional<std::vector<std::byte>> read(std::string_view entryName, const Key& key,
                                           std::uint64_t maximumBytes);
// The same straight into contents, for an entry whose contents are exactly as long: false, with
// contents left in any state, where read would give none or contents of another length.
bool readInto(std::string_view entryName, const Key& key, std::span<std::byte> contents);

// Stores the contents under entryName for key, atomically; false, with nothing changed, when
// it cannot be stored (a missing or read-only cache folder, a full disk). Entry names are the
// program's own constants: plain file names.
bool write(std::string_view entryName, const Key& key, std::span<const std::byte> contents);

} // namespace StartupCache
