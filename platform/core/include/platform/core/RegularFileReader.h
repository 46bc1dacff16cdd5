#pragma once

// Reading files that anyone may have put in place: only a regular file is read (a FIFO, a
// device or a folder is refused without blocking), and never more than a bound, so that a
// file that is or grows too large cannot exhaust memory.

#include "platform/core/FileDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Whether a symbolic link in the last place of the path is followed to the file it names, or
// refused: a folder that others may fill can otherwise hand over any file of the user's under
// a name of its own.
enum class FinalLink { follow, refuse };

// Opens for reading without ever waiting: a FIFO without a writer would otherwise block open().
// The descriptor is not open when the file cannot be opened.
FileDescriptor openForReading(const std::filesystem::path& path,
                              FinalLink finalLink = FinalLink::follow);

// The size of the file, when the descriptor is open and names a regular file.
std::optional<std::uint64_t> regularFileSize(const FileDescriptor& file);

// Fills bytes from the file's current position; false when the file ends first or cannot be
// read.
bool readExactly(const FileDescriptor& file, std::span<std::uint8_t> bytes);

// Fills bytes from the file's offset on, leaving the file's position as it was; false when the
// file ends first or cannot be read.
bool readExactlyAt(const FileDescriptor& file, std::uint64_t offset, std::span<std::uint8_t> bytes);

// The whole regular file, read to its end; nothing when it cannot be read, is no regular file,
// or is (or grows while being read to) more than `maximumBytes`. A file that shrinks meanwhile
// yields what it still holds.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maximumBytes);
// The same into `bytes`, whose storage is kept from one file to the next, so that reading many
// files costs no fresh memory for each; false, and `bytes` of no use, where the above gives
// nothing.
bool readRegularFileInto(const std::filesystem::path& path, std::uint64_t maximumBytes,
                         std::vector<std::uint8_t>& bytes);
std::optional<std::string> readRegularFileText(const std::filesystem::path& path,
                                               std::uint64_t maximumBytes,
                                               FinalLink finalLink = FinalLink::follow);

// The regular file as it was when opened: exactly the size it had then, no more than
// `maximumBytes`; nothing as well when it shrinks before that much has been read, as what was
// there is then no longer whole. Bytes appended meanwhile are left unread.
std::optional<std::vector<std::uint8_t>>
readRegularFileOfOpeningSize(const std::filesystem::path& path, std::uint64_t maximumBytes);

} // namespace platform
