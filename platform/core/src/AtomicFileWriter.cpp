#include "platform/core/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwSystemError(const char* what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

std::string randomSuffix()
{
    static std::atomic<std::uint64_t> counter = 0;
    thread_local std::mt19937_64 generator(std::random_device{}());
    const std::uint64_t bits = generator() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string suffix;
    for (int digit = 0; digit < 12; ++digit)
        suffix += hexDigits[(bits >> (digit * 4)) & 0xF];
    return suffix;
}

// The temporary file until it is renamed; removed again when anything fails before that.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target)
    {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // Hidden, and short enough for the longest file name the folder allows.
        const std::string stem = "." + target.filename().string().substr(0, 200) + ".tmp-";
        constexpr int attempts = 64;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            m_path = folder / (stem + randomSuffix());
            m_descriptor = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_descriptor >= 0)
                return;
            if (errno != EEXIST)
                throwSystemError("cannot create a temporary file beside the target", target, errno);
        }
        throwSystemError("cannot find a free temporary file name", target, EEXIST);
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    ~TemporaryFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (!m_renamed)
            ::unlink(m_path.c_str());
    }

    void write(std::span<const std::byte> bytes, const fs::path& target)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError("cannot write the file", target, errno);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

    void flushAndClose(const fs::path& target)
    {
        if (::fsync(m_descriptor) != 0)
            throwSystemError("cannot flush the file", target, errno);
        const int descriptor = std::exchange(m_descriptor, -1);
        if (::close(descriptor) != 0)
            throwSystemError("cannot close the file", target, errno);
    }

    void renameOver(const fs::path& target)
    {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throwSystemError("cannot replace the file", target, errno);
        m_renamed = true;
    }

private:
    fs::path m_path;
    int m_descriptor = -1;
    bool m_renamed = false;
};

// Makes the rename itself durable. The file is in place already, so a failure here is no
// failure of the write.
void flushFolder(const fs::path& target)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

void writeFileAtomically(const fs::path& target, std::span<const std::byte> bytes)
{
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..")
        throwSystemError("cannot write a file without a name", target, EISDIR);
    TemporaryFile temporary(target);
    temporary.write(bytes, target);
    temporary.flushAndClose(target);
    temporary.renameOver(target);
    flushFolder(target);
}

void writeFileAtomically(const fs::path& target, std::string_view text)
{
    writeFileAtomically(target, std::as_bytes(std::span(text.data(), text.size())));
}

std::vector<std::uint8_t> readFile(const fs::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throwSystemError("cannot open the file", path, errno);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throwSystemError("cannot read the file", path, errno);
    if (S_ISDIR(status.st_mode))
        throwSystemError("cannot read the file", path, EISDIR);

    // The size is a hint only: files in /proc report none.
    std::vector<std::uint8_t> bytes;
    if (status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[65536];
    while (true) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("cannot read the file", path, errno);
        }
        if (count == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

} // namespace platform
