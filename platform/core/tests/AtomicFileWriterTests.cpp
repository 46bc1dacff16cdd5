/*
 * Tests atomic file replacement: the content written, failures that leave no temporaries, modes
 * and owners carried over, cleanup and adoption of abandoned temporaries, publishing under a free
 * name, folder writes committed in batches, and safety against writers killed mid-write. Killed
 * writers are child processes made by fork and stopped with SIGKILL. They report every completed
 * write over a pipe, so the test can check the target between kills. Random but seeded contents
 * make any torn file match no version.
 */
#include "platform/core/AtomicFileWriter.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sorted so comparisons with an expected list do not depend on directory order.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = platform::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

mode_t modeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so results
    // compare with plain modes such as 0640.
    return status.st_mode & 07777;
}

// Random bytes, so that any two contents differ all along and a torn file matches neither.
std::string contentOf(unsigned seed, std::size_t size)
{
    // Seeded, so the same seed always gives the same content.
    std::mt19937 generator(seed);
    std::string content(size, '\0');
    for (char& byte : content) {
        byte = static_cast<char>(generator());
    }
    return content;
}

// continuous writes back to back; onRequest writes once for each byte read from the request pipe.
enum class Pacing { continuous, onRequest };

// A child process that writes the versions to the target in turn, one after another or one
// for each request, and reports every completed write by a byte on a pipe. It ends with
// status 1 when a write fails, and a writer on request with 0 once no more can come.
class WriterProcess {
public:
    WriterProcess(const fs::path& target, std::vector<std::string> versions, Pacing pacing)
    {
        int progress[2];
        int requests[2];
        if (::pipe2(progress, O_CLOEXEC) != 0 || ::pipe2(requests, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::system_category(), "pipe2");
        }
        m_pid = ::fork();
        // The child closes the ends it does not use and never returns from runChild.
        if (m_pid == 0) {
            ::close(progress[0]);
            ::close(requests[1]);
            runChild(target, versions, pacing, progress[1], requests[0]);
        }
        ::close(progress[1]);
        ::close(requests[0]);
        m_progress = progress[0];
        m_requests = requests[1];
        if (m_pid < 0) {
            throw std::system_error(errno, std::system_category(), "fork");
        }
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;
    ~WriterProcess()
    {
        // A child not yet reaped is killed and reaped, so no writer outlives the test.
        if (m_pid > 0) {
            kill();
        }
        ::close(m_progress);
        if (m_requests >= 0) {
            ::close(m_requests);
        }
    }

    bool waitForWrites(int count)
    {
        for (int write = 0; write < count; ++write) {
            pollfd readable{m_progress, POLLIN, 0};
            char report = 0;
            // Waits at most 60 s for each report; a pipe at end of file reads 0 bytes and fails.
            if (::poll(&readable, 1, 60'000) != 1 || ::read(m_progress, &report, 1) != 1) {
                return false;
            }
        }
        return true;
    }

    void requestWrite()
    {
        const char request = 1;
        // Each byte lets an onRequest writer make one more write.
        EXPECT_EQ(::write(m_requests, &request, 1), 1);
    }

    void kill()
    {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught, so the child stops wherever it is with no cleanup, as in a
        // crash.
        reap();
    }

    // The exit status of a writer on request, after the writes asked of it.
    int finish()
    {
        ::close(std::exchange(m_requests, -1));
        const int status = reap();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    [[noreturn]] static void runChild(const fs::path& target,
                                      const std::vector<std::string>& versions, Pacing pacing,
                                      int progress, int requests)
    {
        for (std::size_t iteration = 0;; ++iteration) {
            char request = 0;
            // Only a writer on request waits for a byte; a continuous writer goes straight on.
            if (pacing == Pacing::onRequest && ::read(requests, &request, 1) != 1) {
                ::_exit(0);
            }
            try {
                // Cycles through the versions: with two, writes alternate between them.
                platform::writeFileAtomically(target, versions[iteration % versions.size()]);
            } catch (...) {
                ::_exit(1);
            }
            const char report = 1;
            // Fails once the parent has closed its end, and the child then ends quietly.
            if (::write(progress, &report, 1) != 1) {
                ::_exit(0);
            }
        }
    }

    int reap()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the child as reaped so the destructor does not kill it again.
        m_pid = -1;
        return status;
    }

    pid_t m_pid = -1;
    int m_progress = -1;
    int m_requests = -1;
};

} // namespace

TEST(AtomicFileWriter, WritesAndReplacesLeavingOnlyTheTarget)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "report.json";
    // The first version is longer than the second, so a leftover tail would show in the next
    // check.
    platform::writeFileAtomically(target, std::string_view("first version, longer"));
    EXPECT_EQ(readText(target), "first version, longer");

    platform::writeFileAtomically(target, std::string_view("second"));
    EXPECT_EQ(readText(target), "second");

    const std::byte bytes[] = {std::byte{0}, std::byte{0xFF}, std::byte{7}};
    platform::writeFileAtomically(target, bytes);
    EXPECT_EQ(platform::readFile(target), (std::vector<std::uint8_t>{0, 0xFF, 7}));

    // Pieces laid end to end, an empty one among them.
    const std::string_view pieceTexts[] = {"head", "", "er", "-tail"};
    std::vector<std::span<const std::byte>> pieces;
    for (const std::string_view text : pieceTexts) {
        pieces.push_back(std::as_bytes(std::span(text.data(), text.size())));
    }
    platform::writeFileAtomically(target, pieces);
    EXPECT_EQ(readText(target), "header-tail");

    platform::writeFileAtomically(target, std::string_view());
    EXPECT_TRUE(platform::readFile(target).empty());
    // Five writes leave no temporary beside the target.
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
    // The child makes the folder non-empty, so renaming a file over it fails.
    fs::create_directories(occupied / "child");
    EXPECT_THROW(platform::writeFileAtomically(occupied, std::string_view("x")),
                 fs::filesystem_error);
    // The temporary made for the failed rename is gone.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"occupied"}));
    EXPECT_TRUE(fs::is_directory(occupied / "child"));
}

TEST(AtomicFileWriter, ReadOnlyFolderKeepsTheOldFile)
{
    // The super-user is not bound by the folder's permissions, so the write would succeed.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    TemporaryFolder folder;
    const fs::path locked = folder.path() / "locked";
    fs::create_directories(locked);
    platform::writeFileAtomically(locked / "file.txt", std::string_view("old"));
    // With read and search only, nothing can be created in the folder, so the write fails and the
    // old file stays.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(platform::writeFileAtomically(locked / "file.txt", std::string_view("new")),
                 fs::filesystem_error);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(readText(locked / "file.txt"), "old");
    EXPECT_EQ(namesIn(locked), (std::vector<std::string>{"file.txt"}));
}

TEST(AtomicFileWriter, RewritesKeepTheModeAndOwnerOfTheReplacedFile)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "settings.json";
    // Wider than the usual umask allows, narrower, executable and read-only.
    for (const mode_t mode : {0600, 0640, 0666, 0755, 0400}) {
        platform::writeFileAtomically(target, std::string_view("old"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        platform::writeFileAtomically(target, std::string_view("new"));
        EXPECT_EQ(modeOf(target), mode) << "mode 0" << std::oct << mode;
        EXPECT_EQ(readText(target), "new");
    }

    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    platform::writeFileAtomically(folder.path() / "fresh.json", std::string_view("x"));
    // A new file gets the mode of a plain create: under a umask of 022, 0666 becomes 0644.
    EXPECT_EQ(modeOf(folder.path() / "fresh.json"), 0666 & ~mask);

    // Only the super-user can give a file to another owner; for others the write keeps theirs.
    constexpr uid_t owner = 4321;
    constexpr gid_t group = 8765;
    // chown fails for anyone but the super-user, and then this part is skipped.
    if (::chown(target.c_str(), owner, group) == 0) {
        platform::writeFileAtomically(target, std::string_view("given back"));
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(status.st_gid, group);
    }
}

TEST(AtomicFileWriter, OnlyAbandonedTemporariesOfTheSameNameAreRemoved)
{
    TemporaryFolder folder;
    // Written atomically so each name exists as a complete regular file.
    const auto place = [&](const std::string& name) {
        platform::writeFileAtomically(folder.path() / name, std::string_view("left over"));
        return folder.path() / name;
    };
    // Per the expected list below, only a name of the form dot, target name, ".tmp-" and 16 hex
    // digits counts as this target's temporary; the names placed after it differ in one of these.
    place(".report.json.tmp-0123456789abcdef");
    place(".report.json.tmp-fedcba98765432100"); // one digit too many
    place(".report.json.tmp-backup");
    place(".other.json.tmp-0123456789abcdef");
    place("report.json.tmp-0123456789abcdef");
    // A live writer holds its temporary locked, here from another open file description.
    const fs::path live = place(".report.json.tmp-00000000aaaaaaaa");
    // A second open file description, so the exclusive flock conflicts with the writer's own
    // attempt to lock the file.
    const int liveDescriptor = ::open(live.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(liveDescriptor, 0);
    ASSERT_EQ(::flock(liveDescriptor, LOCK_EX), 0);

    // The write removes only the first placed name; the locked temporary and the other names stay.
    platform::writeFileAtomically(folder.path() / "report.json", std::string_view("fresh"));
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{
                  ".other.json.tmp-0123456789abcdef", ".report.json.tmp-00000000aaaaaaaa",
                  ".report.json.tmp-backup", ".report.json.tmp-fedcba98765432100", "report.json",
                  "report.json.tmp-0123456789abcdef"}));
    ::close(liveDescriptor);
}

// A file filled through its path by another writer, as an encoder fills a movie.
TEST(AtomicFileInProgress, TheTargetChangesOnlyWhenTheFileIsPublished)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "movie.mp4";
    platform::writeFileAtomically(target, std::string_view("good old movie"));
    {
        // The temporary lies in the target's folder, as the check below shows, so publishing is a
        // rename within one folder.
        platform::AtomicFileInProgress unfinished(target);
        platform::writeFileAtomically(unfinished.path(), std::string_view("half"));
        EXPECT_EQ(unfinished.path().parent_path(), folder.path());
        // Filling the temporary leaves the target as it was.
        EXPECT_EQ(readText(target), "good old movie");
    }
    // Gone without being published: the temporary goes with it.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"movie.mp4"}));

    // The mode of the replaced target is carried to the new file, as checked below.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    platform::AtomicFileInProgress finished(target);
    {
        std::ofstream stream(finished.path(), std::ios::binary | std::ios::trunc);
        stream << "new movie";
    }
    // Renames the temporary over the target.
    finished.replaceTarget();
    EXPECT_EQ(readText(target), "new movie");
    EXPECT_EQ(modeOf(target), 0640);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"movie.mp4"}));
}

TEST(AtomicFileInProgress, PublishingTakesTheFirstFreeNameAndReplacesNothing)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "Ur_Highlight_5.mp4";
    platform::writeFileAtomically(target, std::string_view("first"));
    platform::writeFileAtomically(folder.path() / "Ur_Highlight_5-3.mp4", std::string_view("3"));
    const auto publish = [&](std::string_view content) {
        platform::AtomicFileInProgress file(target);
        std::ofstream(file.path(), std::ios::binary) << content;
        // With a limit of 4 the candidates are the target and suffixes -2 to -4: "second" gets -2,
        // "fourth" skips the taken -3 and gets -4, and a third call finds all taken.
        return file.publishUnderFreeName(target, 4).filename().string();
    };
    EXPECT_EQ(publish("second"), "Ur_Highlight_5-2.mp4");
    EXPECT_EQ(publish("fourth"), "Ur_Highlight_5-4.mp4");
    // Failing to publish also removes its temporary, as the list of names below shows.
    EXPECT_THROW(publish("no room"), fs::filesystem_error);
    EXPECT_EQ(readText(target), "first");
    EXPECT_EQ(readText(folder.path() / "Ur_Highlight_5-2.mp4"), "second");
    EXPECT_EQ(readText(folder.path() / "Ur_Highlight_5-3.mp4"), "3");
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"Ur_Highlight_5-2.mp4", "Ur_Highlight_5-3.mp4",
                                        "Ur_Highlight_5-4.mp4", "Ur_Highlight_5.mp4"}));
}

TEST(AtomicFileInProgress, AFolderSweepRemovesAbandonedTemporariesOfAnyName)
{
    TemporaryFolder folder;
    const auto place = [&](const std::string& name) {
        platform::writeFileAtomically(folder.path() / name, std::string_view("left over"));
        return folder.path() / name;
    };
    place(".Ur_Highlight_1.mp4.tmp-0123456789abcdef");
    place(".Kalah_CreatorRec_2.mp4.tmp-fedcba9876543210");
    place(".keep.tmp-backup");
    place("visible.mp4.tmp-0123456789abcdef");
    place("Ur_Highlight_1.mp4");
    const fs::path live = place(".Ur_Highlight_3.mp4.tmp-00000000aaaaaaaa");
    // Locked from another open file description, as a writer in another process would hold it.
    const int liveDescriptor = ::open(live.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(liveDescriptor, 0);
    ASSERT_EQ(::flock(liveDescriptor, LOCK_EX), 0);
    // A writer of this process, alive, holds its own.
    const platform::AtomicFileInProgress running(folder.path() / "Ur_Highlight_4.mp4");

    // The sweep removes the two abandoned temporaries of well-formed names, whatever their
    // targets, and keeps the locked one, the one held by the live object, the one with a malformed
    // suffix, the one without a leading dot and the plain file.
    platform::removeAbandonedTemporaries(folder.path());
    // The live temporary's name, ".Ur_Highlight_4…", sorts between ".Ur_Highlight_3…" and ".keep…"
    // because uppercase letters sort before lowercase ones.
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{".Ur_Highlight_3.mp4.tmp-00000000aaaaaaaa",
                                        running.path().filename().string(), ".keep.tmp-backup",
                                        "Ur_Highlight_1.mp4", "visible.mp4.tmp-0123456789abcdef"}));
    ::close(liveDescriptor);
}

// An abandoned temporary is offered with its target's name and removed only when its adopter
// is done with it; one a live writer holds is never offered.
TEST(AtomicFileWriter, AbandonedTemporariesAreOfferedWithTheirTargetsAndKeptWhenRefused)
{
    TemporaryFolder folder;
    const auto place = [&](const std::string& name) {
        platform::writeFileAtomically(folder.path() / name, std::string_view("left over"));
    };
    place(".Take_1.mp4.tmp-0123456789abcdef");
    place(".Take_2.mp4.tmp-fedcba9876543210");
    place("Take_0.mp4");
    const platform::AtomicFileInProgress running(folder.path() / "Take_3.mp4");

    std::vector<std::string> offered;
    platform::adoptAbandonedTemporaries(
        folder.path(), [&](const fs::path& temporary, const std::string& targetName) {
            // 9 bytes is the length of "left over".
            EXPECT_EQ(platform::readFile(temporary).size(), 9u);
            offered.push_back(targetName);
            // Returning true takes the temporary, which is then removed; Take_2 is refused and
            // stays, and the live writer's temporary is never offered.
            return targetName == "Take_1.mp4";
        });
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"Take_1.mp4", "Take_2.mp4"}));
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{".Take_2.mp4.tmp-fedcba9876543210",
                                        running.path().filename().string(), "Take_0.mp4"}));
}

// Writers killed at random points of their writes, while a writer that is not killed writes
// the same file beside them.
TEST(AtomicFileWriter, KilledWritersLeaveAWholeVersionAndTheNextWriteRemovesTheirTemporaries)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "save.bin";
    constexpr std::size_t size = 512 * 1024;
    // The third version is half the size, so a target of the wrong length matches nothing.
    const std::vector<std::string> versions{contentOf(1, size), contentOf(2, size),
                                            contentOf(3, size / 2)};
    platform::writeFileAtomically(target, versions[0]);
    const auto holdsAWholeVersion = [&] {
        return std::ranges::find(versions, readText(target)) != versions.end();
    };

    // A fresh seed each run, traced so a failure can be replayed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Writes its one version once per round, when asked, alongside the writer about to be killed.
    WriterProcess steady(target, {versions[2]}, Pacing::onRequest);
    for (int kill = 0; kill < 100; ++kill) {
        steady.requestWrite();
        WriterProcess writer(target, {versions[0], versions[1]}, Pacing::continuous);
        // Zero to two completed writes before the kill window.
        ASSERT_TRUE(writer.waitForWrites(static_cast<int>(random() % 3)));
        // Somewhere in a later write; where does not matter to what is checked.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        writer.kill();
        // Whatever the kill interrupted, the target holds exactly one whole version.
        ASSERT_TRUE(holdsAWholeVersion()) << "after kill " << kill;
        // The unkilled writer's write in this round must still succeed.
        ASSERT_TRUE(steady.waitForWrites(1)) << "the writer that was not killed failed";
    }
    EXPECT_EQ(steady.finish(), 0);

    // This write also removes the temporaries the killed writers left behind.
    platform::writeFileAtomically(target, versions[1]);
    EXPECT_EQ(readText(target), versions[1]);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"save.bin"}));
}

TEST(AtomicFileWriter, ReadFileRejectsMissingFilesAndFolders)
{
    TemporaryFolder folder;
    EXPECT_THROW(platform::readFile(folder.path() / "absent"), fs::filesystem_error);
    EXPECT_THROW(platform::readFile(folder.path()), fs::filesystem_error);
    // Files in /proc report a size of zero, so a non-empty result shows readFile reads to the end
    // instead of trusting the size.
    EXPECT_FALSE(platform::readFile("/proc/self/statm").empty());
}

TEST(AtomicFolderWriter, FilesTakeTheirNamesWholeOnlyAtCommitAcrossBatches)
{
    TemporaryFolder folder;
    platform::writeFileAtomically(folder.path() / "kept", std::string_view("old kept"));
    platform::writeFileAtomically(folder.path() / "replaced", std::string_view("old replaced"));
    {
        // Destroyed without a commit: the old contents stay and no new name appears.
        platform::AtomicFolderWriter uncommitted(folder.path());
        uncommitted.add("kept", std::as_bytes(std::span(std::string_view("never shown"))));
        uncommitted.add("fresh", std::as_bytes(std::span(std::string_view("never shown"))));
    }
    EXPECT_EQ(readText(folder.path() / "kept"), "old kept");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"kept", "replaced"}));

    // More files than one batch holds, so that some are flushed and renamed before the commit.
    constexpr int fileCount = 300;
    std::vector<std::string> contents;
    platform::AtomicFolderWriter writer(folder.path());
    for (int index = 0; index < fileCount; ++index) {
        contents.push_back(contentOf(static_cast<unsigned>(index), 100 + index));
        const std::string name = index == 0 ? "replaced" : "file-" + std::to_string(index);
        writer.add(name, std::as_bytes(std::span(contents.back())));
    }
    // A name leading outside the folder is refused, and nothing is created there, as checked
    // below.
    EXPECT_THROW(writer.add("../outside", {}), fs::filesystem_error);
    writer.commit();
    // A second commit neither throws nor changes the files.
    writer.commit();
    EXPECT_EQ(readText(folder.path() / "replaced"), contents[0]);
    for (int index = 1; index < fileCount; ++index) {
        ASSERT_EQ(readText(folder.path() / ("file-" + std::to_string(index))), contents[index]);
    }
    EXPECT_EQ(readText(folder.path() / "kept"), "old kept");
    // 300 written files, "replaced" among them, plus "kept" make 301.
    EXPECT_EQ(namesIn(folder.path()).size(), std::size_t(fileCount + 1)) << "no temporary is left";
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "outside"));
}
