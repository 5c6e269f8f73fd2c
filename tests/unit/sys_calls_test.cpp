// The files layer's one table of system calls: each entry makes its call,
// the fault hook stops it before it is made, and the trace hook hears of it
// only once it has been made and succeeded.
#include "os/sys_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "file_trace.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
class SysCallsTest : public PxTest {};

// One row of the table for entries that work on an open descriptor. Each goes through the same
// three calls: on a bad descriptor, with the fault hook set, and for real.
struct Entry {
    const char* what;
    FileStep step;
    // Returns 0 or the errno value, as the entries themselves do.
    std::function<int(int fd)> call;         // the entry on descriptor fd
    // Asked only after the real call. Where nothing can be seen from outside, as with sync, it
    // just says true and the trace has to do.
    std::function<bool()> made;              // its effect is there
};
}  // namespace

TEST_F(SysCallsTest, EachEntryMakesItsCallAndOnlyAMadeCallIsTraced) {
    // Needed further down by the entries that take a folder's descriptor and a name in it.
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const Entry entries[] = {
        {"write", FileStep::Write, [](int fd) { ssize_t n = 0; return sys::Write("F", fd, "abc", 3, n); },
         [] {
             std::ifstream in("F");
             return in.get() == 'a';
         }},
        {"read", FileStep::Read,
         [](int fd) {
             char c[4];
             ssize_t n = 0;
             // On descriptor -1 this fails unnoticed, and the EBADF still comes from the entry
             // itself.
             lseek(fd, 0, SEEK_SET);
             const int err = sys::Read("F", fd, c, 4, n);
             // A read that reports success but no bytes is turned into an error, since the file
             // has five.
             return err ? err : n == 0 ? EIO : 0;
         },
         [] { return true; }},
        {"chmod", FileStep::Chmod, [](int fd) { return sys::Chmod("F", fd, 0604); },
         [] { return (fs::status("F").permissions() & fs::perms::all) == (fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read); }},
        {"chown", FileStep::Chown, [](int fd) { return sys::Chown("F", fd, geteuid(), getegid()); }, [] { return true; }},
        {"truncate", FileStep::Truncate, [](int fd) { return sys::Truncate("F", fd, 7); },
         [] { return fs::file_size("F") == 7; }},
        {"sync", FileStep::Sync, [](int fd) { return sys::Sync(FileStep::Sync, "F", fd); }, [] { return true; }},
        {"lock", FileStep::Lock, [](int fd) { return sys::Lock("F", fd); },
         [] {
             // A flock belongs to the open file, not to the process, so a second open is refused
             // the lock. Trying it on fd itself would succeed and prove nothing.
             const int other = open("F", O_RDONLY);
             const bool locked = flock(other, LOCK_EX | LOCK_NB) != 0;
             close(other);
             return locked;
         }},
        {"attribute", FileStep::SetAttribute, [](int fd) { return sys::SetAttribute("F", fd, "user.tag", "x", 1); },
         [] { return getxattr("F", "user.tag", nullptr, 0) == 1; }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        // Each entry gets a new file of five bytes, so that a first byte of 'a' or a length of 7
        // can only come from its own call.
        fs::remove("F");
        WriteFileBytes("F", {1, 2, 3, 4, 5});
        ASSERT_EQ(chmod("F", 0600), 0);
        int fd = open("F", O_RDWR);
        {
            Trace t;
            // A descriptor that is none: only a call that is really made can say so.
            EXPECT_EQ(e.call(-1), EBADF);
            EXPECT_EQ(t.Find(e.step, "F"), -1);
            // Only this entry's step is refused. The descriptor is good now, so ENOSPC shows that
            // the hook was asked first.
            SetFileFaultHook([&](FileStep s, const std::string&) { return s == e.step ? ENOSPC : 0; });
            EXPECT_EQ(e.call(fd), ENOSPC);
            // Without this the third call would be refused too.
            SetFileFaultHook(nullptr);
            EXPECT_EQ(t.Find(e.step, "F"), -1);
            const int err = e.call(fd);
            // Some file systems take no user attributes; that says nothing about the entry.
            if (err == ENOTSUP) GTEST_SKIP() << "no user attributes here";
            EXPECT_EQ(err, 0);
            EXPECT_TRUE(e.made());
            EXPECT_NE(t.Find(e.step, "F"), -1);
        }
        close(fd);
    }

    Trace t;
    WriteFileBytes("G", {1});
    // With -1 as the folder a relative name cannot be resolved, so the system itself has to answer
    // EBADF.
    EXPECT_EQ(sys::Rename("G", -1, "G", "H"), EBADF);
    EXPECT_EQ(sys::Rename("G", folder, "G", "H"), 0);
    EXPECT_TRUE(fs::exists("H"));
    EXPECT_EQ(sys::Remove("H", -1, "H"), EBADF);
    EXPECT_EQ(sys::Remove("H", folder, "H"), 0);
    EXPECT_FALSE(fs::exists("H"));
    int fd = -1;
    EXPECT_EQ(sys::OpenAt(FileStep::Create, "N", -1, "N", O_WRONLY | O_CREAT | O_EXCL, 0600, fd), EBADF);
    // O_EXCL makes this fail if the refused call before it had created N after all.
    EXPECT_EQ(sys::OpenAt(FileStep::Create, "N", folder, "N", O_WRONLY | O_CREAT | O_EXCL, 0600, fd), 0);
    EXPECT_TRUE(fs::exists("N"));
    EXPECT_EQ(sys::Sync(FileStep::SyncFolder, "N", -1), EBADF);
    EXPECT_EQ(sys::Sync(FileStep::SyncFolder, "N", folder), 0);
    EXPECT_EQ(sys::Close("N", fd), 0);
    // Close takes the descriptor by reference and sets it to -1, so it cannot be closed twice by
    // mistake.
    EXPECT_EQ(fd, -1);
    int bad = -1;
    EXPECT_EQ(sys::Close("N", bad), EBADF);
    EXPECT_TRUE(t.InOrder({FileStep::Rename}, "G"));
    EXPECT_TRUE(t.InOrder({FileStep::Remove}, "H"));
    EXPECT_TRUE(t.InOrder({FileStep::Create, FileStep::SyncFolder, FileStep::Close}, "N"));
    // Rename, Remove, Create, SyncFolder and Close: the five that succeeded. The failed calls with
    // -1 added nothing.
    EXPECT_EQ(t.steps.size(), 5u);
    close(folder);
}
