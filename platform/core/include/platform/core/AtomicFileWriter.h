#pragma once

// Files that are stored are written atomically: readers see the old file or the whole new
// one, never a part, and a failed write leaves neither the target changed nor a temporary.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes into a unique temporary file in the target's folder, flushes it to the disk and
// renames it over the target, which keeps the mode (and where allowed the owner) of the file
// it replaces. A failure removes the temporary and throws std::filesystem::filesystem_error.
//
// The temporary is ".<name>.tmp-" (the name cut to 200 bytes) and 16 random hexadecimal
// digits, locked while its writer lives. A writer killed on the way leaves it behind; the
// next write of the same name in that folder removes those left so, and never one a live
// writer is still filling.
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view text);
// The same for a file whose bytes are several pieces laid end to end, written as they are
// rather than first joined in memory.
void writeFileAtomically(const std::filesystem::path& target,
                         std::span<const std::span<const std::byte>> pieces);

// A file that a writer of its own fills through its path (an encoder that opens the file
// itself, say), shown under its final name only once complete. The temporary has the form and
// the lock of writeFileAtomically's, is made beside the target and removed when the object goes
// without having been published; abandoned temporaries of the same name are removed first.
// Every operation throws std::filesystem::filesystem_error.
class AtomicFileInProgress {
public:
    explicit AtomicFileInProgress(const std::filesystem::path& target);
    ~AtomicFileInProgress();
    AtomicFileInProgress(const AtomicFileInProgress&) = delete;
    AtomicFileInProgress& operator=(const AtomicFileInProgress&) = delete;

    // The temporary, for the writer to fill.
    const std::filesystem::path& path() const;
    // Flushes the file and renames it over the target, as writeFileAtomically does.
    void replaceTarget();
    // Flushes the file and gives it the destination's name, or the first of
    // "<stem>-2<extension>" to "<stem>-<largestNumber><extension>" that no file holds; never
    // replaces a file, also when another process takes names in the same folder. The
    // destination's folder must be on the target's disk. Returns the path given.
    std::filesystem::path publishUnderFreeName(const std::filesystem::path& destination,
                                               int largestNumber);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Removes every temporary of the form above in the folder, whatever its target, that no live
// writer holds: for folders whose files get names of their own on each write, where the next
// write never has the name a killed one had. Best effort; a live writer's is never touched.
void removeAbandonedTemporaries(const std::filesystem::path& folder);

// Offers every temporary of the form above in the folder that no live writer holds to `adopt`,
// with the name of the target it was made for (cut as the temporary's name cuts it), holding
// its lock meanwhile so that no other process adopts or removes it; removes it when `adopt`
// returns true. For folders whose abandoned temporaries hold something worth saving. Best
// effort, as removeAbandonedTemporaries.
void adoptAbandonedTemporaries(const std::filesystem::path& folder,
                               const std::function<bool(const std::filesystem::path& temporary,
                                                        const std::string& targetName)>& adopt);

// Whether the name stays in its folder as a file name: not empty, not "." or "..", and without
// a '/' or a NUL.
bool isPlainFileName(std::string_view name);

class FileDescriptor;

// Writes several files into one folder, each atomically as writeFileAtomically does, with one
// flush of the folder for all of them where writeFileAtomically flushes it for each file. Each
// file goes into its own temporary as it is added; commit() flushes each of them (its own bytes,
// never the rest of the file system), renames each over its target and flushes the folder.
// Temporaries not committed are removed when the writer goes, so files added but not committed
// leave their targets as they were. Every 256 files are flushed and renamed on their own, so
// that the open temporaries stay few; the next commit() makes their renames durable. Failures
// throw std::filesystem::filesystem_error.
class AtomicFolderWriter {
public:
    explicit AtomicFolderWriter(const std::filesystem::path& folder);
    AtomicFolderWriter(const AtomicFolderWriter&) = delete;
    AtomicFolderWriter& operator=(const AtomicFolderWriter&) = delete;
    ~AtomicFolderWriter();

    // The name must be a plain file name (isPlainFileName).
    void add(std::string_view name, std::span<const std::byte> bytes);
    void commit();

private:
    static constexpr std::size_t largestBatch = 256;
    struct Pending;

    void flushAndRename();

    std::filesystem::path m_folderPath;
    std::unique_ptr<FileDescriptor> m_folder;
    std::vector<std::string> m_leftovers;
    std::vector<Pending> m_pending;
    // Files of a full batch were renamed, and the folder not flushed since.
    bool m_hasUnflushedRenames = false;
};

// The whole file; throws std::filesystem::filesystem_error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

} // namespace platform
