/*
 * Tests how index database files are created, opened, checked and described when they fail, using
 * real files in a temporary folder. Permissions are read back with stat, and locks are probed from
 * a forked child. Scopes around a FileIndex matter: the connection closes at the brace, and the
 * checks after it look at the files left behind.
 */
#include "Index/DatabaseFile.h"

#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// Gives 0 when the file cannot be examined, so a missing file fails a comparison with 0600. The
// mask keeps the set-id and sticky bits as well as the permissions.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets the process umask for one scope.
class Umask {
  public:
    // The call that sets the mask returns the previous one, which the destructor puts back. The
    // mask belongs to the whole process, so other threads are affected meanwhile.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

// Whether another process finds a lock held on the byte range SQLite's readers lock in the
// database file (the SHARED range after the pending and reserved bytes). Asked from a child,
// because the locks of one's own process never conflict.
bool anotherProcessSeesASharedLock(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The child's exit code carries the answer: 0 for no lock, 1 for a lock, 2 for a probe
        // that failed. Leaving through _exit skips the exit handlers inherited from the test
        // process.
        if (fd < 0) ::_exit(2);
        struct flock probe {};
        // Asking about a write lock makes shared locks count as conflicts too. F_GETLK takes no
        // lock; it sets the type to F_UNLCK when the range is free.
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000002; // SHARED_FIRST
        probe.l_len = 510;          // SHARED_SIZE
        if (::fcntl(fd, F_GETLK, &probe) != 0) ::_exit(2);
        ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(DatabaseFileTests, ANewDatabaseIsPrivateWhateverTheUmask) {
    TempFolder folder;
    const std::string path = folder.file("index.db");
    {
        // With this mask a file created with mode 0666 would end up 0644, readable by others, so
        // 0600 must come from the code under test.
        Umask open(022);
        FileIndex index(path);
        index.upsert(FileRecord::make("/home/ann/a.txt", 1, Date()), std::nullopt);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(path + "-wal"), 0600u);
        EXPECT_EQ(modeOf(path + "-shm"), 0600u);
    }
    // The index is closed by now, and SQLite removes the log and shared memory files with the last
    // connection.
    const auto leftovers = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
    EXPECT_EQ(leftovers, 1) << "only index.db remains: no temporary file of the creation";
}

TEST(DatabaseFileTests, ExistingFilesThatOthersMayReadAreTightenedAndKeepTheirContent) {
    TempFolder folder;
    const std::string path = folder.file("index.db");
    {
        FileIndex index(path);
        index.upsert(FileRecord::make("/home/ann/a.txt", 1, Date()), std::nullopt);
    }
    ::chmod(path.c_str(), 0644);
    // The write returns an error value, so false means it succeeded.
    ASSERT_FALSE(fileio::writeAtomically(path + "-shm", std::string(32768, '\0'), 0644));

    databasefile::prepare(path);

    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path + "-shm"), 0600u);
    FileIndex reopened(path);
    EXPECT_EQ(reopened.count(), 1);
}

// Two connections of one process: opening the second must not drop the locks of the first.
// A process whose locks were dropped looks absent to the others, and the last of them to
// close deletes the write-ahead log under it.
TEST(DatabaseFileTests, OpeningASecondConnectionKeepsTheLocksOfTheFirst) {
    TempFolder folder;
    const std::string path = folder.file("index.db");
    FileIndex writer(path);
    writer.upsert(FileRecord::make("/home/ann/a.txt", 1, Date()), std::nullopt);
    ASSERT_TRUE(anotherProcessSeesASharedLock(path));

    // Closing any descriptor of a file drops all POSIX locks the process holds on it. An open that
    // first read the file through a descriptor of its own would thus release the writer's lock.
    FileIndex reader(path);
    EXPECT_EQ(reader.count(), 1);
    EXPECT_TRUE(anotherProcessSeesASharedLock(path));
    FileIndex readOnly(path, FileIndex::Access::readOnly);
    EXPECT_EQ(readOnly.count(), 1);
    EXPECT_TRUE(anotherProcessSeesASharedLock(path));
}

TEST(DatabaseFileTests, AReadOnlyIndexCreatesAndChangesNothing) {
    TempFolder folder;
    const std::string path = folder.file("index.db");
    EXPECT_THROW(FileIndex(path, FileIndex::Access::readOnly), IndexError);
    EXPECT_FALSE(fileio::exists(path)) << "a missing index stays missing";

    ASSERT_FALSE(fileio::writeAtomically(path, ""));
    EXPECT_THROW(FileIndex(path, FileIndex::Access::readOnly), IndexError) << "an empty file holds no index";
    EXPECT_EQ(fs::file_size(path), 0u) << "no schema was written";

    const std::string garbage(8192, 'g');
    ASSERT_FALSE(fileio::writeAtomically(path, garbage));
    try {
        FileIndex index(path, FileIndex::Access::readOnly);
        ADD_FAILURE() << "a file that is no database opened";
    } catch (const IndexError& error) {
        EXPECT_TRUE(databasefile::isDamageMessage(error.message())) << error.message();
    }
    // The bytes are the same and no ".damaged" file appears: read-only access reports the damage
    // and leaves the file where it is.
    EXPECT_EQ(*fileio::readFile(path), garbage);
    EXPECT_FALSE(fileio::exists(path + ".damaged"));
}

TEST(DatabaseFileTests, TheCheckTellsSoundDamagedAndUnknownApart) {
    TempFolder folder;
    const std::string sound = folder.file("sound.db");
    {
        FileIndex index(sound);
        index.upsert(FileRecord::make("/home/ann/a.txt", 1, Date()), std::nullopt);
    }
    EXPECT_EQ(databasefile::check(sound), databasefile::Health::ok);

    const std::string garbage = folder.file("garbage.db");
    ASSERT_FALSE(fileio::writeAtomically(garbage, std::string(8192, 'g')));
    EXPECT_EQ(databasefile::check(garbage), databasefile::Health::damaged);

    // A missing file is unknown, not damaged, and checking it must not create it.
    EXPECT_EQ(databasefile::check(folder.file("missing.db")), databasefile::Health::unknown);
    EXPECT_FALSE(fileio::exists(folder.file("missing.db")));
}

TEST(DatabaseFileTests, AnOpenProblemNamesTheFileAndTheCause) {
    TempFolder folder;
    const std::string path = folder.file("index.db");
    // Nothing exists at the path yet, so the given message comes back unchanged.
    EXPECT_EQ(databasefile::openProblem(path, "unable to open database file"),
              "unable to open database file");

    fs::create_directory(path + "-wal");
    EXPECT_EQ(databasefile::openProblem(path, "disk I/O error"),
              "\u201Cindex.db-wal\u201D is a folder where a file belongs.");
    // The folder has to go, or it could still be named as the cause in the permission case below.
    fs::remove(path + "-wal");

    ASSERT_FALSE(fileio::writeAtomically(path, ""));
    ::chmod(path.c_str(), 0);
    // Root can read a file of mode 0, so the expected refusal would not occur there.
    if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_EQ(databasefile::openProblem(path, "unable to open database file"),
              "\u201Cindex.db\u201D cannot be read and written: Permission denied.");
}

} // namespace
} // namespace tarvello::testing
