// One editor per CONFIG.PX, whatever names lead to it, and no file left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "os/edit_lock.h"
#include "os/files.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
// What a second program, started in folder, would be told: runs in a child.
struct Attempt {
    bool taken = false;
    pid_t holder = -1;
    int code = -1;
};

Attempt TryFrom(const fs::path& folder, const std::function<void()>& before = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        ReleaseEditLock();  // the parent's descriptors are shared, not its lock state
        if (before) before();
        Attempt a;
        if (chdir(folder.c_str()) == 0) {
            const EditLockResult r = TakeEditLock("CONFIG.PX");
            a = {r.taken, r.holder, r.code};
        }
        [[maybe_unused]] ssize_t n = write(pipeFds[1], &a, sizeof a);
        _exit(0);
    }
    close(pipeFds[1]);
    Attempt a;
    if (read(pipeFds[0], &a, sizeof a) != sizeof a) a = {};
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return a;
}

}  // namespace

class EditLockTest : public PxTest {
protected:
    void TearDown() override {
        ReleaseEditLock();
        PxTest::TearDown();
    }
};

TEST_F(EditLockTest, TheSecondEditorLearnsWhoHoldsItAndNoFileIsLeft) {
    WriteFileBytes("CONFIG.PX", {1});
    ASSERT_TRUE(TakeEditLock("CONFIG.PX").taken);
    EXPECT_TRUE(EditLockHeld());
    EXPECT_TRUE(TakeEditLock("config.px").taken);  // again in the same process: still ours
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"CONFIG.PX"});

    const Attempt second = TryFrom(dir);
    EXPECT_FALSE(second.taken);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.holder, getpid());
    const std::string text = LockHolderText(second.holder);
    EXPECT_EQ(text.rfind("process " + std::to_string(getpid()) + " (", 0), 0u) << text;
    EXPECT_EQ(LockHolderText(0), "another process");

    ReleaseEditLock();
    EXPECT_TRUE(TryFrom(dir).taken);
}

TEST_F(EditLockTest, AnyOtherProgramHoldingTheFolderTurnsTheEditorAway) {
    // Not one of ours, and holding no file in the folder: the kernel still names it.
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    const Attempt a = TryFrom(dir);
    EXPECT_FALSE(a.taken);
    EXPECT_EQ(a.holder, getpid());
    close(folder);
}

TEST_F(EditLockTest, FoldersSharingOneFileShareOneLock) {
    fs::create_directories("shared");
    fs::create_directories("node1");
    fs::create_directories("node2");
    fs::create_directories("node3");
    fs::create_directories("node4");
    WriteFileBytes("shared/CONFIG.PX", {1});
    fs::create_symlink("../shared/CONFIG.PX", "node1/CONFIG.PX");
    fs::create_symlink("../shared/CONFIG.PX", "node2/CONFIG.PX");
    WriteFileBytes("node3/CONFIG.PX", {2});
    fs::create_hard_link("node3/CONFIG.PX", "node4/CONFIG.PX");

    fs::current_path(dir / "node1");
    ASSERT_TRUE(TakeEditLock("CONFIG.PX").taken);
    EXPECT_FALSE(TryFrom(dir / "node2").taken);
    EXPECT_FALSE(TryFrom(dir / "shared").taken);
    EXPECT_TRUE(TryFrom(dir / "node3").taken);
    ReleaseEditLock();

    fs::current_path(dir / "node3");
    ASSERT_TRUE(TakeEditLock("CONFIG.PX").taken);
    const Attempt other = TryFrom(dir / "node4");
    EXPECT_FALSE(other.taken);
    EXPECT_EQ(other.holder, getpid());
    EXPECT_FALSE(InPlaceSaves());  // the folder is locked: the file's many names make the saves in place
    fs::current_path(dir);
}

// The file is locked whatever its number of names, and a replacing save
// hands the lock to the new file before it takes the name: a name made for
// it later, in a folder of its own, leads to a locked file either way.
TEST_F(EditLockTest, TheFileItselfIsLockedAndTheLockMovesWithASave) {
    fs::create_directories("node1");
    fs::create_directories("node2");
    WriteFileBytes("node1/CONFIG.PX", {1});
    fs::current_path(dir / "node1");
    ASSERT_TRUE(TakeEditLock("CONFIG.PX").taken);
    fs::create_hard_link(dir / "node1/CONFIG.PX", dir / "node2/CONFIG.PX");
    EXPECT_FALSE(TryFrom(dir / "node2").taken);

    fs::remove(dir / "node2/CONFIG.PX");
    const std::vector<uint8_t> data(4652, 5);
    struct stat before, after;
    ASSERT_EQ(stat((dir / "node1/CONFIG.PX").c_str(), &before), 0);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    ASSERT_EQ(stat((dir / "node1/CONFIG.PX").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
    fs::create_hard_link(dir / "node1/CONFIG.PX", dir / "node2/CONFIG.PX");
    const Attempt other = TryFrom(dir / "node2");
    EXPECT_FALSE(other.taken);
    EXPECT_EQ(other.holder, getpid());
    ReleaseEditLock();
    EXPECT_TRUE(TryFrom(dir / "node2").taken);
    fs::current_path(dir);
}

// Another editor's save renames its locked file over the name between our
// open and our lock: the lock on the file it replaced counts for nothing.
TEST_F(EditLockTest, AFileSwappedBetweenTheOpenAndTheLockIsLookedAtAgain) {
    WriteFileBytes("CONFIG.PX", {1});
    WriteFileBytes("theirs.px", {2});
    const int theirs = open("theirs.px", O_RDONLY);
    ASSERT_EQ(flock(theirs, LOCK_EX), 0);
    int locks = 0;
    SetFileFaultHook([&](FileStep s, const std::string&) {
        // The folder's lock first, then the file's.
        if (s == FileStep::Lock && ++locks == 2) fs::rename("theirs.px", "CONFIG.PX");
        return 0;
    });
    const EditLockResult r = TakeEditLock("CONFIG.PX");
    SetFileFaultHook(nullptr);
    close(theirs);
    EXPECT_GE(locks, 3);  // the new file was locked in its turn
    EXPECT_FALSE(r.taken);
    EXPECT_EQ(r.holder, getpid());
    EXPECT_FALSE(EditLockHeld());
}

TEST_F(EditLockTest, ALinkNobodyTrustedPlacedIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    WriteFileBytes("real.px", {1});
    fs::create_symlink("real.px", "CONFIG.PX");
    ASSERT_EQ(lchown("CONFIG.PX", 4321, 4321), 0);
    const EditLockResult r = TakeEditLock("CONFIG.PX");
    EXPECT_FALSE(r.taken);
    EXPECT_EQ(r.code, 5);
    EXPECT_FALSE(EditLockHeld());
}

TEST_F(EditLockTest, AFolderThatCannotBeReadLocksTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "taking another user's part needs root";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    fs::create_directory("locked");
    WriteFileBytes("locked/CONFIG.PX", {1});
    ASSERT_EQ(chown("locked/CONFIG.PX", 4321, 4321), 0);
    ASSERT_EQ(chmod("locked", 0311), 0);  // others may pass through, not list or write
    const auto asDoor = [] {
        if (setgid(4321) != 0 || setuid(4321) != 0) _exit(1);
    };

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t first = fork();
    if (first == 0) {
        ReleaseEditLock();
        asDoor();
        char state[3] = {'-', '-', '-'};
        if (chdir((dir / "locked").c_str()) == 0) {
            const EditLockResult r = TakeEditLock("CONFIG.PX");
            state[0] = r.taken ? 'T' : 'F';
            state[1] = InPlaceSaves() ? 'I' : 'R';
            state[2] = EditLockPending() ? 'P' : 'N';
        }
        [[maybe_unused]] ssize_t n = write(pipeFds[1], state, sizeof state);
        pause();
        _exit(0);
    }
    close(pipeFds[1]);
    char state[3] = {};
    ASSERT_EQ(read(pipeFds[0], state, sizeof state), 3);
    close(pipeFds[0]);
    EXPECT_EQ(std::string(state, 3), "TRN");  // the lock moves with a replacing save's new file
    const Attempt second = TryFrom(dir / "locked", asDoor);
    EXPECT_FALSE(second.taken);
    EXPECT_EQ(second.holder, first);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);

    // No file yet: nothing can be locked until it is created.
    fs::remove(dir / "locked/CONFIG.PX");
    ASSERT_EQ(chown((dir / "locked").c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod("locked", 0300), 0);
    int pending[2];
    ASSERT_EQ(pipe(pending), 0);
    const pid_t third = fork();
    if (third == 0) {
        ReleaseEditLock();
        asDoor();
        char p = '-';
        if (chdir((dir / "locked").c_str()) == 0 && TakeEditLock("CONFIG.PX").taken) p = EditLockPending() ? 'P' : 'N';
        [[maybe_unused]] ssize_t n = write(pending[1], &p, 1);
        _exit(0);
    }
    close(pending[1]);
    char p = 0;
    ASSERT_EQ(read(pending[0], &p, 1), 1);
    close(pending[0]);
    waitpid(third, nullptr, 0);
    EXPECT_EQ(p, 'P');
    chmod("locked", 0755);
}

TEST_F(EditLockTest, TheOldLockFileGoesOnlyWhenItIsPlainAndFree) {
    WriteFileBytes(".plixcfg.lock", {'1', '\n'});
    RemoveOldLockFile();
    EXPECT_FALSE(fs::exists(".plixcfg.lock"));

    fs::create_directory(".plixcfg.lock");
    RemoveOldLockFile();
    EXPECT_TRUE(fs::is_directory(".plixcfg.lock"));
    fs::remove(".plixcfg.lock");

    fs::create_symlink("elsewhere", ".plixcfg.lock");
    RemoveOldLockFile();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(".plixcfg.lock")));
    fs::remove(".plixcfg.lock");

    WriteFileBytes(".plixcfg.lock", {'1', '\n'});
    const int held = open(".plixcfg.lock", O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // an older editor still running
    RemoveOldLockFile();
    EXPECT_TRUE(fs::exists(".plixcfg.lock"));
    close(held);
}
