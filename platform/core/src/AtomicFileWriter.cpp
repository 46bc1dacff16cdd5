#include "platform/core/AtomicFileWriter.h"

#include "platform/core/FileDescriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwSystemError(const char* what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

constexpr std::string_view temporarySuffixMarker = ".tmp-";
constexpr std::size_t temporaryRandomDigits = 16;

// The part of a temporary's name before its random digits: hidden, and short enough for the
// longest file name the folder allows.
std::string temporaryPrefix(const std::string& targetName)
{
    return "." + targetName.substr(0, 200) + std::string(temporarySuffixMarker);
}

// Whether the name has the form of a temporary of any target: ".", the target's name, the
// marker and the random digits.
bool isAnyTemporaryName(std::string_view name)
{
    const std::size_t tail = temporarySuffixMarker.size() + temporaryRandomDigits;
    if (name.size() < 2 + tail || !name.starts_with('.') ||
        name.substr(name.size() - tail, temporarySuffixMarker.size()) != temporarySuffixMarker) {
        return false;
    }
    for (const char digit : name.substr(name.size() - temporaryRandomDigits)) {
        if (!(digit >= '0' && digit <= '9') && !(digit >= 'a' && digit <= 'f')) {
            return false;
        }
    }
    return true;
}

bool isTemporaryName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + temporaryRandomDigits && name.starts_with(prefix) &&
           isAnyTemporaryName(name);
}

// From the kernel rather than a generator seeded once, so that a forked child does not draw
// the names its parent draws.
std::string randomDigits(const fs::path& target)
{
    unsigned char bytes[temporaryRandomDigits / 2];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t count = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError("cannot draw a temporary file name", target, errno);
        }
        filled += static_cast<std::size_t>(count);
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string digits;
    for (const unsigned char byte : bytes) {
        digits += hexDigits[byte >> 4];
        digits += hexDigits[byte & 0xF];
    }
    return digits;
}

bool isSameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether name in the folder is still the file open as descriptor.
bool nameStillRefersTo(int folder, const std::string& name, int descriptor)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           isSameFile(opened, named);
}

int openForLocking(int folder, const std::string& name)
{
    // Any access mode takes the lock; a temporary has the mode of its target, which need not
    // be readable.
    for (const int access : {O_RDONLY, O_WRONLY}) {
        const int descriptor =
            ::openat(folder, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) {
            return descriptor;
        }
    }
    return -1;
}

// A writer holds an exclusive lock on its temporary until the rename, and the lock goes
// with the writer's process however it ends. So a temporary of ours that can be locked was
// left by a writer that is gone; one locked by a live writer, in this process or another,
// is left alone.
// The temporary, locked, when it is a regular file that no writer holds and still has its name.
std::unique_ptr<FileDescriptor> lockIfAbandoned(int folder, const std::string& name)
{
    auto candidate = std::make_unique<FileDescriptor>(openForLocking(folder, name));
    struct stat status {};
    if (!candidate->isOpen() || ::fstat(candidate->get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return nullptr;
    }
    if (::flock(candidate->get(), LOCK_EX | LOCK_NB) != 0 ||
        !nameStillRefersTo(folder, name, candidate->get())) {
        return nullptr;
    }
    return candidate;
}

void removeTemporaryIfAbandoned(int folder, const std::string& name)
{
    if (lockIfAbandoned(folder, name) != nullptr) {
        ::unlinkat(folder, name.c_str(), 0);
    }
}

// Calls `visit` with the name of every entry of the folder. Best effort: a folder that cannot
// be listed has no entries.
template <class Visit> void forEachNameIn(int folder, Visit visit)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* const entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        visit(std::string_view(entry->d_name));
    }
    ::closedir(entries);
}

// A folder that cannot be listed only keeps its leftovers.
template <class Predicate> void removeAbandonedTemporaries(int folder, Predicate isCandidate)
{
    forEachNameIn(folder, [&](std::string_view name) {
        if (isCandidate(name)) {
            removeTemporaryIfAbandoned(folder, std::string(name));
        }
    });
}

// The mode and owner the replaced file had, or none when there is no regular file yet.
struct PreviousFile {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

std::optional<PreviousFile> previousFile(int folder, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return PreviousFile{static_cast<mode_t>(status.st_mode & 07777), status.st_uid, status.st_gid};
}

// The temporary file until it is renamed; removed again when anything fails before that.
class TemporaryFile {
public:
    TemporaryFile(int folder, const fs::path& target, const std::string& prefix,
                  const std::optional<PreviousFile>& previous)
        : m_folder(folder)
    {
        // Created no wider than the file it replaces; without one, as any new file would be.
        const mode_t creationMode = previous ? previous->mode : 0666;
        constexpr int attempts = 64;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            m_name = prefix + randomDigits(target);
            m_descriptor.emplace(::openat(folder, m_name.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                          creationMode));
            if (!m_descriptor->isOpen()) {
                if (errno != EEXIST) {
                    throwSystemError("cannot create a temporary file beside the target", target,
                                     errno);
                }
                continue;
            }
            // Until the lock is held, another writer's clean-up may take the file for abandoned
            // and remove it: then the name is given up for another.
            if (::flock(descriptor(), LOCK_EX | LOCK_NB) == 0 &&
                nameStillRefersTo(folder, m_name, descriptor())) {
                m_isNamed = true;
                return;
            }
            m_descriptor.reset();
        }
        throwSystemError("cannot find a free temporary file name", target, EEXIST);
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    ~TemporaryFile()
    {
        if (m_isNamed) {
            ::unlinkat(m_folder, m_name.c_str(), 0);
        }
    }

    // Best effort: the file was created no wider than the one it replaces, and stays so where
    // the folder keeps no modes or only the super-user may give it to the old owner. The
    // owner goes first, as changing it may clear the set-user and set-group bits.
    void takeOver(const PreviousFile& previous)
    {
        [[maybe_unused]] const int ignored = ::fchown(descriptor(), previous.owner, previous.group);
        ::fchmod(descriptor(), previous.mode);
    }

    void write(std::span<const std::byte> bytes, const fs::path& target)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwSystemError("cannot write the file", target, errno);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

    // Hands the file's bytes to the disk without waiting for them, so that flush() then waits
    // for writes already under way. Best effort: flush() reports what fails.
    void startWriteBack() { ::sync_file_range(descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE); }

    void flush(const fs::path& target)
    {
        if (::fsync(descriptor()) != 0) {
            throwSystemError("cannot flush the file", target, errno);
        }
    }

    // The descriptor, and with it the lock, stays until the name is gone.
    void renameOver(const std::string& targetName, const fs::path& target)
    {
        if (::renameat(m_folder, m_name.c_str(), m_folder, targetName.c_str()) != 0) {
            throwSystemError("cannot replace the file", target, errno);
        }
        m_isNamed = false;
    }

    // Gives the file the name unless a file holds it already: false then, and the temporary
    // stays. Taking the name is one step, so two writers never take the same one.
    bool renameIfFree(int folder, const std::string& name, const fs::path& target)
    {
        if (::renameat2(m_folder, m_name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
            m_isNamed = false;
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            throwSystemError("cannot give the file its name", target, errno);
        }
        // A file system that cannot rename without replacing can still link without it.
        if (::linkat(m_folder, m_name.c_str(), folder, name.c_str(), 0) != 0) {
            if (errno == EEXIST) {
                return false;
            }
            throwSystemError("cannot give the file its name", target, errno);
        }
        ::unlinkat(m_folder, m_name.c_str(), 0);
        m_isNamed = false;
        return true;
    }

    const std::string& name() const { return m_name; }

private:
    int descriptor() const { return m_descriptor->get(); }

    int m_folder;
    std::string m_name;
    std::optional<FileDescriptor> m_descriptor;
    bool m_isNamed = false;
};

// Makes the rename itself durable. The file is in place already, so a failure here is no
// failure of the write.
void flushFolder(int folder)
{
    const FileDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isOpen()) {
        ::fsync(readable.get());
    }
}

fs::path folderOf(const fs::path& target)
{
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

std::string targetNameOf(const fs::path& target)
{
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..") {
        throwSystemError("cannot write a file without a name", target, EISDIR);
    }
    return name.string();
}

// Every step names files relative to the folder itself, so that they all happen in one.
int openFolder(const fs::path& folderPath, const fs::path& target)
{
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        throwSystemError("cannot create a temporary file beside the target", target, errno);
    }
    return folder;
}

int openFolderOf(const fs::path& target)
{
    return openFolder(folderOf(target), target);
}

// The names in the folder that look like temporaries of some target, listed once for many
// writes into it.
std::vector<std::string> temporaryLookingNames(int folder)
{
    std::vector<std::string> names;
    forEachNameIn(folder, [&names](std::string_view name) {
        if (name.starts_with('.') && name.find(temporarySuffixMarker) != std::string_view::npos) {
            names.emplace_back(name);
        }
    });
    return names;
}

void removeAbandonedTemporariesOf(int folder, const std::string& targetName)
{
    const std::string prefix = temporaryPrefix(targetName);
    removeAbandonedTemporaries(
        folder, [&prefix](std::string_view name) { return isTemporaryName(name, prefix); });
}

// "<stem>-2<extension>" and so on, after the name itself.
std::string numberedName(const std::string& targetName, int number)
{
    if (number == 1) {
        return targetName;
    }
    const fs::path plain(targetName);
    return plain.stem().string() + "-" + std::to_string(number) + plain.extension().string();
}

} // namespace

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void writeFileAtomically(const fs::path& target, std::span<const std::byte> bytes)
{
    writeFileAtomically(target, std::span(&bytes, 1));
}

void writeFileAtomically(const fs::path& target, std::span<const std::span<const std::byte>> pieces)
{
    const std::string targetName = targetNameOf(target);
    const FileDescriptor folder(openFolderOf(target));
    removeAbandonedTemporariesOf(folder.get(), targetName);

    const std::optional<PreviousFile> previous = previousFile(folder.get(), targetName);
    TemporaryFile temporary(folder.get(), target, temporaryPrefix(targetName), previous);
    if (previous) {
        temporary.takeOver(*previous);
    }
    for (const std::span<const std::byte> piece : pieces) {
        temporary.write(piece, target);
    }
    temporary.flush(target);
    temporary.renameOver(targetName, target);
    flushFolder(folder.get());
}

struct AtomicFileInProgress::State {
    State(const fs::path& target, const std::string& name)
        : target(target)
        , targetName(name)
        , folder(openFolderOf(target))
    {
    }

    fs::path target;
    std::string targetName;
    FileDescriptor folder;
    std::optional<PreviousFile> previous;
    std::optional<TemporaryFile> temporary;
    fs::path temporaryPath;
};

AtomicFileInProgress::AtomicFileInProgress(const fs::path& target)
    : m_state(std::make_unique<State>(target, targetNameOf(target)))
{
    State& state = *m_state;
    removeAbandonedTemporariesOf(state.folder.get(), state.targetName);
    state.previous = previousFile(state.folder.get(), state.targetName);
    state.temporary.emplace(state.folder.get(), target, temporaryPrefix(state.targetName),
                            state.previous);
    state.temporaryPath = folderOf(target) / state.temporary->name();
}

AtomicFileInProgress::~AtomicFileInProgress() = default;

const fs::path& AtomicFileInProgress::path() const
{
    return m_state->temporaryPath;
}

void AtomicFileInProgress::replaceTarget()
{
    State& state = *m_state;
    if (state.previous) {
        state.temporary->takeOver(*state.previous);
    }
    state.temporary->flush(state.target);
    state.temporary->renameOver(state.targetName, state.target);
    flushFolder(state.folder.get());
}

fs::path AtomicFileInProgress::publishUnderFreeName(const fs::path& destination, int largestNumber)
{
    State& state = *m_state;
    const std::string destinationName = targetNameOf(destination);
    const FileDescriptor folder(openFolderOf(destination));
    state.temporary->flush(destination);
    for (int number = 1; number <= largestNumber; ++number) {
        const std::string name = numberedName(destinationName, number);
        if (state.temporary->renameIfFree(folder.get(), name, destination)) {
            flushFolder(folder.get());
            return folderOf(destination) / name;
        }
    }
    throwSystemError("every name for the file is taken", destination, EEXIST);
}

void removeAbandonedTemporaries(const fs::path& folderPath)
{
    const FileDescriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen()) {
        removeAbandonedTemporaries(folder.get(), isAnyTemporaryName);
    }
}

void adoptAbandonedTemporaries(
    const fs::path& folderPath,
    const std::function<bool(const fs::path& temporary, const std::string& targetName)>& adopt)
{
    const FileDescriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return;
    }
    std::vector<std::string> candidates;
    forEachNameIn(folder.get(), [&candidates](std::string_view name) {
        if (isAnyTemporaryName(name)) {
            candidates.emplace_back(name);
        }
    });
    const std::size_t tail = temporarySuffixMarker.size() + temporaryRandomDigits;
    for (const std::string& name : candidates) {
        const std::unique_ptr<FileDescriptor> held = lockIfAbandoned(folder.get(), name);
        if (held != nullptr && adopt(folderPath / name, name.substr(1, name.size() - 1 - tail))) {
            ::unlinkat(folder.get(), name.c_str(), 0);
        }
    }
}

void writeFileAtomically(const fs::path& target, std::string_view text)
{
    writeFileAtomically(target, std::as_bytes(std::span(text.data(), text.size())));
}

std::vector<std::uint8_t> readFile(const fs::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throwSystemError("cannot open the file", path, errno);
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throwSystemError("cannot read the file", path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throwSystemError("cannot read the file", path, EISDIR);
    }

    // The size is a hint only: files in /proc report none.
    std::vector<std::uint8_t> bytes;
    if (status.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    std::uint8_t chunk[65536];
    while (true) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError("cannot read the file", path, errno);
        }
        if (count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

struct AtomicFolderWriter::Pending {
    std::string name;
    std::unique_ptr<TemporaryFile> temporary;
};

AtomicFolderWriter::AtomicFolderWriter(const fs::path& folder)
    : m_folderPath(folder)
    , m_folder(std::make_unique<FileDescriptor>(openFolder(folder, folder)))
    , m_leftovers(temporaryLookingNames(m_folder->get()))
{
}

// Members own the temporaries: the ones never renamed are removed with them.
AtomicFolderWriter::~AtomicFolderWriter() = default;

void AtomicFolderWriter::add(std::string_view name, std::span<const std::byte> bytes)
{
    const fs::path target = m_folderPath / name;
    if (!isPlainFileName(name)) {
        throwSystemError("cannot write a file whose name leaves its folder", target, EINVAL);
    }
    if (m_pending.size() == largestBatch) {
        flushAndRename();
        m_hasUnflushedRenames = true;
    }
    const std::string targetName(name);
    const std::string prefix = temporaryPrefix(targetName);
    for (const std::string& leftover : m_leftovers) {
        if (isTemporaryName(leftover, prefix)) {
            removeTemporaryIfAbandoned(m_folder->get(), leftover);
        }
    }
    const std::optional<PreviousFile> previous = previousFile(m_folder->get(), targetName);
    auto temporary = std::make_unique<TemporaryFile>(m_folder->get(), target, prefix, previous);
    if (previous) {
        temporary->takeOver(*previous);
    }
    temporary->write(bytes, target);
    m_pending.push_back({targetName, std::move(temporary)});
}

// Each file is flushed on its own, so that the commit waits for these files' bytes only and
// never for what other programs left unwritten on the same disk; a failed write-back of any of
// them fails the commit before its temporary is renamed. The write-back of every file starts
// before the first flush waits, so that the disk takes them together and the flushes after the
// first mostly find their bytes written already.
void AtomicFolderWriter::flushAndRename()
{
    for (Pending& pending : m_pending) {
        pending.temporary->startWriteBack();
    }
    for (Pending& pending : m_pending) {
        pending.temporary->flush(m_folderPath / pending.name);
    }
    for (Pending& pending : m_pending) {
        pending.temporary->renameOver(pending.name, m_folderPath / pending.name);
        pending.temporary.reset();
    }
    m_pending.clear();
}

// One flush of the folder makes every rename durable, those of the batches before included.
void AtomicFolderWriter::commit()
{
    if (m_pending.empty() && !m_hasUnflushedRenames) {
        return;
    }
    flushAndRename();
    m_hasUnflushedRenames = false;
    flushFolder(m_folder->get());
}

} // namespace platform
