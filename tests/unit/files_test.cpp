/*
 * Checks name lookup, reading, replacing, copying, restoring and link following against real files
 * in a scratch directory. Most tests walk a table of cases: a lambda prepares the directory or
 * arms a fault, one operation runs, and the test compares its numeric code, the bytes on disk and
 * any leftover temporaries. Faults come through a hook set with SetFileFaultHook, and
 * SetInPlaceSaves turns on another way of saving; both outlast the call that sets them, so table
 * loops reset them between cases. Checks that need files or links of other users run only as root.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "os/files.h"
#include "file_trace.h"
#include "os/program.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Follows a symbolic link, unlike Stat further down, and gives the bits as a number that compares
// with an octal literal such as 0640.
int ModeOf(const std::string& name) { return static_cast<int>(fs::status(name).permissions()); }

}  // namespace

// The tests write relative names such as "CONFIG.PX" and list dir to find them, so they rely on
// the scratch directory being the working directory.
class FilesTest : public PxTest {
protected:
    // Temporaries left anywhere under the scratch directory.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        // Recursive, because a save through a link may put its temporary beside the target, in a
        // folder such as sub.
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            // Both ends must match: ".OLD.123.tmp" counts, "CONFIG.PX" does not.
            if (n.starts_with(".") && n.ends_with(".tmp")) found.push_back(n);
        }
        return found;
    }
    // Makes one step fail with the given errno. With an empty `only` the step fails for whatever
    // file it touches, otherwise just for the file reported under exactly that name.
    void FailAt(FileStep step, int err, const std::string& only = "") {
        // Captured by value, since the hook runs after FailAt has returned. A hook result of 0
        // lets the step go ahead.
        SetFileFaultHook([=](FileStep s, const std::string& name) {
            return s == step && (only.empty() || name == only) ? err : 0;
        });
    }
};

TEST_F(FilesTest, NamesMatchWithoutCaseAndTheExactOneWins) {
    // With no match in any letter case the name comes back as it was given, so a new file gets the
    // caller's spelling.
    EXPECT_EQ(ResolveName("CONFIG.PX"), "CONFIG.PX");
    EXPECT_FALSE(FileExists("CONFIG.PX"));

    WriteFileBytes("config.px", {1});
    EXPECT_EQ(ResolveName("CONFIG.PX"), "config.px");
    EXPECT_TRUE(FileExists("Config.Px"));

    // Two other spellings: the choice is the same every time.
    WriteFileBytes("Config.Px", {2});
    // Needs a file system that tells letter case apart; otherwise the second write would have
    // landed in config.px. Config.Px is also first in byte order, 'C' being 0x43 and 'c' 0x63.
    EXPECT_EQ(ResolveName("CONFIG.PX"), "Config.Px");

    WriteFileBytes("CONFIG.PX", {3});
    EXPECT_EQ(ResolveName("CONFIG.PX"), "CONFIG.PX");
    EXPECT_EQ(ResolveName("config.px"), "config.px");

    fs::create_directory("sub");
    WriteFileBytes("sub/Config.Bak", {4});
    // The folder part stays in the result; just the last component takes the spelling found on
    // disk.
    EXPECT_EQ(ResolveName("sub/CONFIG.BAK"), "sub/Config.Bak");
}

TEST_F(FilesTest, AnyDirectoryEntryExists) {
    fs::create_directory("config.px");
    EXPECT_TRUE(FileExists("CONFIG.PX"));
    fs::create_symlink("nowhere", "Config.Bak");
    // The link's target does not exist, so a check that followed the link would answer no.
    EXPECT_TRUE(FileExists("CONFIG.BAK"));
    EXPECT_FALSE(FileExists("OTHER"));
}

// A file without a write bit gives 5 although it is only read here. The fifo has no writer, so an
// ordinary blocking open would hang the test instead of returning 5.
TEST_F(FilesTest, ReadBlockReadsTheFirstBytesOrFailsWithItsCode) {
    const auto ten = Bytes(10, 1);
    // Code 0 means no error. Each read asks for ten bytes: a file of 15 yields its first ten and
    // code 0, a file of nine yields 100, the same code as an empty one.
    struct Case {
        const char* what;
        std::function<void()> setup;
        int code;
        // The set-ups create F, so reading the default f also goes through the lookup without
        // case.
        const char* name = "f";
    } cases[] = {
        {"exact size", [&] { WriteFileBytes("F", ten); }, 0},
        {"longer file", [&] { auto v = ten; v.resize(15, 0xEE); WriteFileBytes("F", v); }, 0},
        {"one byte short", [&] { WriteFileBytes("F", {ten.begin(), ten.end() - 1}); }, 100},
        {"empty", [&] { WriteFileBytes("F", {}); }, 100},
        {"missing", [] {}, 2},
        {"directory", [] { fs::create_directory("F"); }, 5},
        {"fifo", [] { ASSERT_EQ(mkfifo("F", 0644), 0); }, 5},
        {"no write bit", [&] { WriteFileBytes("F", ten); chmod("F", 0444); }, 5},
        {"open fails", [&] { WriteFileBytes("F", ten); FailAt(FileStep::Open, EMFILE); }, 4},
        {"disk error on read", [&] { WriteFileBytes("F", ten); FailAt(FileStep::Read, EIO); }, 100},
        {"disk error on close", [&] { WriteFileBytes("F", ten); FailAt(FileStep::Close, EIO); }, 100},
        // "Path not found.": a file where the name wants a folder.
        {"a file for a folder", [&] { WriteFileBytes("F", ten); }, 3, "F/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all rather than a plain file removal, as the case before may have left a
        // directory or a fifo under this name.
        fs::remove_all("F");
        // Must come before setup, which may arm a fault of its own; a fault left from the previous
        // case would otherwise hit this one.
        SetFileFaultHook(nullptr);
        c.setup();
        std::vector<uint8_t> got;
        EXPECT_EQ(IoCode([&] { got = ReadBlock(c.name, 10); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(got, ten);
        }
        chmod("F", 0644);
    }
}

TEST_F(FilesTest, ReplaceFileCreatesNewFilesAndKeepsTheModeOfOldOnes) {
    // The umask belongs to the whole process, so it is put back right after the one save it is
    // meant for. A new file asks for 0666, and 0666 without the bits of 027 is 0640.
    const mode_t oldMask = umask(027);
    const auto data = Bytes(100, 9);
    ReplaceFile("NEW", data.data(), data.size());
    umask(oldMask);
    EXPECT_EQ(FileBytes("NEW"), data);
    EXPECT_EQ(ModeOf("NEW"), 0640);

    WriteFileBytes("OLD", Bytes(500, 3));
    // An unusual mode on purpose of the check: a file newly made under a common umask of 022 would
    // have 0644, so 0604 can only have been carried over.
    chmod("OLD", 0604);
    ReplaceFile("old", data.data(), 3);  // found under its own name, shorter than before
    EXPECT_EQ(FileBytes("OLD"), std::vector<uint8_t>(data.begin(), data.begin() + 3));
    EXPECT_EQ(ModeOf("OLD"), 0604);
    // The save must go to OLD and not make a second file under the caller's spelling.
    EXPECT_FALSE(fs::exists("old"));

    // A leftover temporary carrying our pid does not block the save.
    WriteFileBytes(".OLD." + std::to_string(getpid()) + ".tmp", {1, 2});
    ReplaceFile("OLD", data.data(), data.size());
    EXPECT_EQ(FileBytes("OLD"), data);
    // This covers the planted leftover too: it has to be gone, not just worked around.
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FilesTest, ReplaceFileFollowsSymbolicLinks) {
    fs::create_directory("sub");
    WriteFileBytes("sub/real.px", Bytes(50, 1));
    fs::create_symlink("sub/real.px", "CONFIG.PX");
    fs::create_symlink("../sub/none.px", "sub/dangling");  // relative to the link's own directory
    // A chain of two links: Config.Bak leads to sub/dangling, which leads to sub/none.px. That
    // file does not exist yet, so the save has to create it at the end of the chain.
    fs::create_symlink("sub/dangling", "Config.Bak");
    // A link's text is taken as written: a name it only matches without case is another file.
    WriteFileBytes("sub/DOOR.PX", Bytes(30, 2));
    fs::create_symlink("sub/door.px", "NODE.PX");

    const auto data = Bytes(20, 5);
    // Code 2, file not found: sub/DOOR.PX is there, but the link says sub/door.px. The save below
    // then creates sub/door.px beside it.
    EXPECT_EQ(IoCode([] { ReadBlock("NODE.PX", 30); }), 2);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    ReplaceFile("CONFIG.BAK", data.data(), data.size());
    ReplaceFile("NODE.PX", data.data(), data.size());

    // A rename onto the link's own name would have turned it into a regular file and left
    // sub/real.px with its old bytes.
    EXPECT_TRUE(fs::is_symlink("CONFIG.PX"));
    EXPECT_EQ(FileBytes("sub/real.px"), data);
    EXPECT_TRUE(fs::is_symlink("Config.Bak"));
    EXPECT_EQ(FileBytes("sub/none.px"), data);
    EXPECT_EQ(FileBytes("sub/door.px"), data);
    EXPECT_EQ(FileBytes("sub/DOOR.PX"), Bytes(30, 2));
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FilesTest, AWriteCutShortByTheSizeLimitLeavesTheOldFile) {
    // A file size limit makes the kernel accept part of a write, then refuse the rest.
    const auto old = Bytes(300, 2);
    WriteFileBytes("CONFIG.PX", old);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
    // soft one again afterwards.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
    // EFBIG, which the code under test can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const auto big = Bytes(10000, 4);
    const int code = IoCode([&] { ReplaceFile("CONFIG.PX", big.data(), big.size()); });
    // Exactly the limit: 4096 bytes still fit, whereas of the 10000 above at most 4096 can be
    // written.
    const auto fits = Bytes(4096, 4);
    const int fitting = IoCode([&] { ReplaceFile("FITS", fits.data(), fits.size()); });

    // Limit and handler go back before any check, because a failing check prints, and output sent
    // to a file would fall under the same limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(FileBytes("CONFIG.PX"), old);
    EXPECT_EQ(fitting, 0);
    EXPECT_EQ(FileBytes("FITS"), fits);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FilesTest, StaleTemporariesOfDeadProcessesAreRemoved) {
    // A child that ends at once supplies a process number known to be dead.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit leaves without running the test program's exit handlers or flushing its buffers a
    // second time in the child.
    if (child == 0) _exit(0);
    // The wait is needed: until it is reaped, an ended child still holds its process number and
    // would look alive.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());

    WriteFileBytes("CONFIG.PX", {1});
    // Only the first two names should go: right file in any letter case, and a dead process. The
    // others belong to a live process (ours and number 1), have "x1" where a number should be, or
    // belong to Config.Bak.
    for (const std::string& n : std::vector<std::string>{".CONFIG.PX." + dead + ".tmp", ".config.px." + dead + ".tmp",
                                ".CONFIG.PX." + alive + ".tmp", ".CONFIG.PX.1.tmp", ".CONFIG.PX.x1.tmp",
                                ".Config.Bak." + dead + ".tmp"})
        WriteFileBytes(n, {2});

    RemoveStaleTemporaries("CONFIG.PX");

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{".CONFIG.PX." + alive + ".tmp", ".CONFIG.PX.1.tmp", ".CONFIG.PX.x1.tmp",
                                  ".Config.Bak." + dead + ".tmp", "CONFIG.PX"};
    // Directory order is unspecified, and the order of the expected names depends on the digits of
    // the two process numbers, so both lists are sorted.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

TEST_F(FilesTest, CopyFileReplacesOnlyWithACompleteCopy) {
    const auto source = Bytes(70000, 1);  // more than one read's worth
    const auto before = Bytes(40, 8);
    // result and thrown are alternatives. A full disk while writing is returned as 101, so the
    // caller can carry on; EIO at the same step is thrown as 101, and result is then not looked
    // at.
    struct Case {
        const char* what;
        std::function<void()> setup;
        int result;  // CopyFile's result when it returns
        int thrown;  // the IoError's code when it ends the program instead
        bool copied;
    } cases[] = {
        {"plain copy", [] {}, 0, 0, true},
        {"missing source", [] { fs::remove("CONFIG.PX"); }, 2, 0, false},
        {"source is a directory", [] { fs::remove("CONFIG.PX"); fs::create_directory("CONFIG.PX"); }, 5, 0, false},
        {"read-only destination", [] { chmod("CONFIG.BAK", 0444); }, 5, 0, false},
        {"full disk", [&] { FailAt(FileStep::Write, ENOSPC, "Config.Bak"); }, 101, 0, false},
        {"rename refused", [&] { FailAt(FileStep::Rename, EPERM); }, 5, 0, false},
        {"disk error reading", [&] { FailAt(FileStep::Read, EIO, "CONFIG.PX"); }, 0, 100, false},
        {"disk error writing", [&] { FailAt(FileStep::Write, EIO, "Config.Bak"); }, 0, 101, false},
        // Written but not on the disk: a copy that is not there, not a reason to stop.
        {"disk error flushing", [&] { FailAt(FileStep::Sync, EIO); }, 101, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFileFaultHook(nullptr);
        // The source may be a directory from an earlier case, which writing a file over it would
        // not cure.
        fs::remove_all("CONFIG.PX");
        WriteFileBytes("CONFIG.PX", source);
        // The read-only case leaves mode 0444 behind, and without this the next write would fail
        // for an ordinary user. In the first round there is no such file and the call does
        // nothing.
        chmod("CONFIG.BAK", 0644);
        WriteFileBytes("CONFIG.BAK", before);  // an earlier backup, under another spelling
        c.setup();

        // No case expects -1, so a call that never assigned a result cannot pass for a success.
        int result = -1;
        EXPECT_EQ(IoCode([&] { result = CopyFile("CONFIG.PX", "Config.Bak"); }), c.thrown);
        if (c.thrown == 0) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(FileBytes("CONFIG.BAK"), c.copied ? source : before);
        // Looks for the exact spelling: the copy must replace CONFIG.BAK, not appear next to it.
        EXPECT_FALSE(fs::exists(dir / "Config.Bak"));
        EXPECT_TRUE(Temporaries().empty());
    }
    // The last case's failing flush is still armed here and would make the copy below return 101.
    SetFileFaultHook(nullptr);
    fs::remove("CONFIG.BAK");
    EXPECT_EQ(CopyFile("config.px", "Config.Bak"), 0);  // a new destination is created
    EXPECT_EQ(FileBytes("Config.Bak"), source);
}


namespace {
// Uses lstat, so for a symbolic link it describes the link and not its target. Comparing inodes
// before and after a save tells a rewritten file from a replaced one.
struct Stat {
    struct stat st {};
    explicit Stat(const std::string& name) { lstat(name.c_str(), &st); }
    ino_t inode() const { return st.st_ino; }
    // Drops the file type but keeps the set-user, set-group and sticky bits along with the
    // permissions.
    int mode() const { return static_cast<int>(st.st_mode & 07777); }
};

bool Root() { return geteuid() == 0; }
}  // namespace

// Flushing before the rename matters: otherwise a power cut could leave the new name on a file
// whose bytes never reached the disk. The folder is flushed last because the rename itself is a
// change to the folder. The steps are looked up under the final name, although the bytes go
// through a temporary.
TEST_F(FilesTest, ASaveAndACopyAreFlushedBeforeTheyCount) {
    const auto data = Bytes(4652, 1);
    WriteFileBytes("CONFIG.PX", Bytes(4652, 2));
    {
        Trace t;
        ReplaceFile("CONFIG.PX", data.data(), data.size());
        EXPECT_TRUE(t.InOrder({FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Close, FileStep::Rename,
                               FileStep::SyncFolder},
                              "CONFIG.PX"));
    }
    {
        Trace t;
        EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
        EXPECT_TRUE(t.InOrder({FileStep::Open, FileStep::Read}, "CONFIG.PX"));
        EXPECT_TRUE(t.InOrder({FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Close, FileStep::Rename,
                               FileStep::SyncFolder},
                              "Config.Bak"));
    }
    {
        // In place: the new bytes first, the cut after them, then the flush.
        SetInPlaceSaves(true);
        Trace t;
        ReplaceFile("CONFIG.PX", data.data(), data.size());
        // Turned off before the checks, so the switch is not left on for later saves.
        SetInPlaceSaves(false);
        EXPECT_TRUE(t.InOrder({FileStep::Rewrite, FileStep::Write, FileStep::Truncate, FileStep::Sync, FileStep::Close},
                              "CONFIG.PX"));
        // Find gives -1 for a step that did not take place: saving in place makes no temporary.
        EXPECT_EQ(t.Find(FileStep::Create, "CONFIG.PX"), -1);
    }
}

TEST_F(FilesTest, ASaveKeepsOwnerGroupAndModeOfTheFileItReplaces) {
    if (!Root()) GTEST_SKIP() << "giving a file to another user needs root";
    WriteFileBytes("CONFIG.PX", Bytes(4652, 2));
    // Owner and group differ, so mixing up the two would show.
    ASSERT_EQ(chown("CONFIG.PX", 4321, 4322), 0);
    ASSERT_EQ(chmod("CONFIG.PX", 0640), 0);
    // The old file still exists while its replacement is being made, so the two cannot share an
    // inode number and the comparison below is reliable.
    const ino_t before = Stat("CONFIG.PX").inode();
    const auto data = Bytes(4652, 5);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    const Stat after("CONFIG.PX");
    EXPECT_NE(after.inode(), before);  // replaced, not rewritten
    EXPECT_EQ(after.st.st_uid, 4321u);
    EXPECT_EQ(after.st.st_gid, 4322u);
    EXPECT_EQ(after.mode(), 0640);
    EXPECT_EQ(FileBytes("CONFIG.PX"), data);
}

// A rename puts a new inode under the name, which would separate a hard link from its file, or
// lose an owner or access list that cannot be given again. In each case here the save must
// therefore keep the inode, which is what the loop checks.
TEST_F(FilesTest, WhereANewFileCouldNotBeTheSameTheFileIsRewrittenInPlace) {
    const auto longer = Bytes(5000, 3);
    const auto data = Bytes(4652, 7);
    struct Case {
        const char* what;
        std::function<bool()> setup;  // false: the set-up cannot be made here
    } cases[] = {
        {"second name", [] { fs::create_hard_link("CONFIG.PX", "door.px"); return true; }},
        {"owner or group we cannot give",
         [&] {
             // The file really gets another owner first; the fault armed next refuses only the
             // later attempt to give that owner to a new file.
             if (!Root() || chown("CONFIG.PX", 4321, 4321) != 0) return false;
             FailAt(FileStep::Chown, EPERM);
             return true;
         }},
        {"folder we may not write in", [&] { FailAt(FileStep::Create, EACCES); return true; }},
        {"lock on the file itself", [] { SetInPlaceSaves(true); return true; }},
        {"access-control list",
         [] {
             // Owner rw, user 4321 r, group r, mask r, other none (the kernel's binary form).
             const uint32_t acl[] = {2, 0x00060001, 0xFFFFFFFF, 0x00040002, 4321, 0x00040004,
                                     0xFFFFFFFF, 0x00040010, 0xFFFFFFFF, 0x00000020, 0xFFFFFFFF};
             // Fails where the file system has no access-control lists, and the case is then
             // passed over.
             return setxattr("CONFIG.PX", "system.posix_acl_access", acl, sizeof acl, 0) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        // 5000 bytes, longer than the 4652 saved over them, so a missing cut would leave 348 old
        // bytes at the end.
        WriteFileBytes("CONFIG.PX", longer);
        chmod("CONFIG.PX", 0640);
        if (!c.setup()) {
            // Printed rather than skipped with GTEST_SKIP, which would return from the test and
            // drop the remaining cases.
            std::printf("not here: %s\n", c.what);
            continue;
        }
        // Taken after the set-up, because one set-up changes the owner.
        const Stat before("CONFIG.PX");
        ReplaceFile("CONFIG.PX", data.data(), data.size());
        SetFileFaultHook(nullptr);
        SetInPlaceSaves(false);
        const Stat after("CONFIG.PX");
        EXPECT_EQ(after.inode(), before.inode());
        EXPECT_EQ(after.st.st_uid, before.st.st_uid);
        EXPECT_EQ(FileBytes("CONFIG.PX"), data);  // cut to the record
        // Present only in the second-name case. Both names share one inode, so the new bytes must
        // show through either.
        if (fs::exists("door.px")) {
            EXPECT_EQ(FileBytes("door.px"), data);
        }
        EXPECT_TRUE(Temporaries().empty());
    }
}

// Only the code is checked, not the file: a rewrite in place has no old copy to fall back on, and
// when the cut or the flush fails the new bytes are already written.
TEST_F(FilesTest, AFailedRewriteInPlaceEndsWithItsCode) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 3));
    SetInPlaceSaves(true);
    const auto data = Bytes(4652, 7);
    for (auto [step, err, code] : {std::tuple{FileStep::Rewrite, EACCES, 5}, {FileStep::Write, ENOSPC, 101},
                                   {FileStep::Truncate, EIO, 101}, {FileStep::Sync, EIO, 101}}) {
        SCOPED_TRACE(static_cast<int>(step));
        FailAt(step, err);
        EXPECT_EQ(IoCode([&] { ReplaceFile("CONFIG.PX", data.data(), data.size()); }), code);
    }
    SetInPlaceSaves(false);
}

// Every link on the way counts: the name itself, each hop of a chain, and
// each component of the folder's path; whoever owns the folder.
TEST_F(FilesTest, OnlyLinksPlacedBySomeoneTrustedAreFollowed) {
    if (!Root()) GTEST_SKIP() << "links of other owners need root";
    fs::create_directory("shared");
    fs::create_directory("other");
    // The folder's owner is also the owner of some of the links, which shows that owning the
    // folder does not get a link followed.
    ASSERT_EQ(chown("other", 4321, 4321), 0);
    const auto record = Bytes(4652, 4);
    WriteFileBytes("shared/CONFIG.PX", record);
    struct Link {
        const char* path;
        const char* target;
        uid_t owner;
    };
    // The test runs as root, so only links owned by user 0 are followed; 4321 and 4444 are both
    // refused. One refused link anywhere on the way is enough, as in "trusted to untrusted", where
    // root's CONFIG.PX leads to a hop owned by 4321.
    struct Case {
        const char* what;
        const char* name;
        std::vector<Link> links;
        bool followed;
    } cases[] = {
        {"root's", "CONFIG.PX", {{"CONFIG.PX", "shared/CONFIG.PX", 0}}, true},
        {"the folder owner's", "other/CONFIG.PX", {{"other/CONFIG.PX", "../shared/CONFIG.PX", 4321}}, false},
        {"someone else's in our folder", "CONFIG.PX", {{"CONFIG.PX", "shared/CONFIG.PX", 4321}}, false},
        {"someone else's in the owner's folder", "other/CONFIG.PX", {{"other/CONFIG.PX", "../shared/CONFIG.PX", 4444}}, false},
        {"root's to root's", "CONFIG.PX", {{"CONFIG.PX", "hop", 0}, {"hop", "shared/CONFIG.PX", 0}}, true},
        {"trusted to untrusted", "CONFIG.PX", {{"CONFIG.PX", "hop", 0}, {"hop", "shared/CONFIG.PX", 4321}}, false},
        {"untrusted to trusted", "CONFIG.PX", {{"CONFIG.PX", "hop", 4321}, {"hop", "shared/CONFIG.PX", 0}}, false},
        {"folder component root's", "via/CONFIG.PX", {{"via", "shared", 0}}, true},
        {"folder component the owner's", "other/via/CONFIG.PX", {{"other/via", "../shared", 4321}}, false},
        {"a hop's folder component", "CONFIG.PX", {{"CONFIG.PX", "via/CONFIG.PX", 0}, {"via", "shared", 4321}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& l : c.links) {
            // The links are made in table order, so the first may point to a hop that does not
            // exist yet, which symlink allows.
            fs::create_symlink(l.target, l.path);
            // lchown changes the link itself; chown would follow it and change the owner of the
            // file behind it.
            ASSERT_EQ(lchown(l.path, l.owner, l.owner), 0);
        }
        std::string path;
        const WalkResult walked = FollowTrustedLinks(c.name, path);
        EXPECT_EQ(walked.err, c.followed ? 0 : EACCES);
        EXPECT_EQ(walked.refusal.Untrusted(), !c.followed);
        EXPECT_EQ(UntrustedLinkMessage(walked.refusal, "plixcfg").empty(), c.followed);
        EXPECT_EQ(IoCode([&] { ReadBlock(c.name, 4652); }), c.followed ? 0 : 5);
        EXPECT_EQ(IoCode([&] { ReplaceFile(c.name, record.data(), record.size()); }), c.followed ? 0 : 5);
        for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(l.path));
        // Holds in both outcomes, because the save writes the same record that is already there.
        EXPECT_EQ(FileBytes("shared/CONFIG.PX"), record);
        for (const auto& l : c.links) fs::remove(l.path);
        EXPECT_TRUE(Temporaries().empty());
    }
}

TEST_F(FilesTest, ARefusedLinkIsNamedWithItsOwnerAndTheWayOut) {
    if (!Root()) GTEST_SKIP() << "links of other owners need root";
    fs::create_symlink("elsewhere", "CONFIG.PX");
    ASSERT_EQ(lchown("CONFIG.PX", 4321, 4321), 0);
    std::string path;
    WalkResult walked = FollowTrustedLinks("CONFIG.PX", path);
    // The target "elsewhere" does not exist, yet the answer is EACCES and not a missing file: the
    // link is refused before its target matters.
    ASSERT_EQ(walked.err, EACCES);
    EXPECT_EQ(UntrustedLinkMessage(walked.refusal, "plixcfg"),
              "the symbolic link CONFIG.PX belongs to user 4321, not to root or you, so it is not followed; "
              "run as user 4321, or make the link as root");
    // A name someone chose is shown safe.
    const std::string planted = "a\x1b]0;T\x07";
    fs::create_symlink("elsewhere", "a\x1b]0;T\x07");
    ASSERT_EQ(lchown(planted.c_str(), 0, 0), 0);
    fs::remove("CONFIG.PX");
    fs::create_symlink(planted, "CONFIG.PX");
    // CONFIG.PX belongs to root and is followed, so the refusal falls on the second link, the one
    // with control bytes in its name, and the message must name that one.
    ASSERT_EQ(lchown("CONFIG.PX", 0, 0), 0);
    ASSERT_EQ(lchown(planted.c_str(), 4321, 4321), 0);
    walked = FollowTrustedLinks("CONFIG.PX", path);
    ASSERT_EQ(walked.err, EACCES);
    const std::string message = UntrustedLinkMessage(walked.refusal, "plixcfg");
    // The bytes 0x1b and 0x07 must appear as the visible text \x1b and \x07; printed raw, a
    // terminal would act on them.
    EXPECT_NE(message.find("the symbolic link a\\x1b]0;T\\x07 belongs"), std::string::npos) << message;
}

// CONFIG.PX swapped at the last moment, between the look at it and the
// open: a link there is never opened, another file is never used.
TEST_F(FilesTest, ANameSwappedJustBeforeItIsOpenedIsNotUsed) {
    const auto mine = Bytes(4652, 1);
    const auto root = Bytes(4652, 7);
    struct Swap {
        const char* what;
        std::function<void()> swap;
        bool link;
    } swaps[] = {
        {"for a link", [] { fs::remove("CONFIG.PX"); fs::create_symlink("root.px", "CONFIG.PX"); }, true},
        {"for another file", [] { fs::remove("CONFIG.PX"); fs::create_hard_link("root.px", "CONFIG.PX"); }, false},
    };
    // Every way of swapping is tried against every use from SwappedNameUses, each of which names
    // the step just before which the swap has to happen.
    for (const auto& s : swaps)
        for (const auto& u : SwappedNameUses()) {
            SCOPED_TRACE(std::string(u.what) + ", swapped " + s.what);
            for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
            WriteFileBytes("CONFIG.PX", mine);
            WriteFileBytes("root.px", root);
            bool swapped = false;
            // Used for its timing, not to inject an error: it returns 0 and the step goes ahead on
            // the swapped name. The flag limits it to one swap even if the step comes again.
            SetFileFaultHook([&](FileStep step, const std::string& name) {
                if (step == u.step && name == "CONFIG.PX" && !swapped) swapped = true, s.swap();
                return 0;
            });
            Trace t;
            EXPECT_EQ(u.use(), 5);
            // The hook refers to variables of this round, so it has to be cleared before they go
            // out of scope.
            SetFileFaultHook(nullptr);
            // Without this, a use that never reached the expected step would tell nothing about
            // swapping.
            EXPECT_TRUE(swapped);
            if (s.link) {
                EXPECT_EQ(t.Find(u.step, "CONFIG.PX"), -1);  // the open itself refused it
            }
            // In the hard link case CONFIG.PX and root.px are one inode, so a write through the
            // swapped name would show here.
            EXPECT_EQ(FileBytes("root.px"), root);
            EXPECT_FALSE(fs::exists("Config.Bak"));
            EXPECT_TRUE(Temporaries().empty());
        }
}

TEST_F(FilesTest, TheCopyIsOurOwnFileAndNeverWritesThroughAName) {
    const auto source = Bytes(4652, 1);
    const auto outside = Bytes(10, 9);
    // The copy takes over the name by a rename, which replaces a link or fifo itself and leaves
    // whatever it points to alone. A file cannot be renamed over a directory, hence 5 for the last
    // case.
    struct Case {
        const char* what;
        std::function<void()> plant;
        int result;
    } cases[] = {
        {"symbolic link", [] { fs::create_symlink("outside", "Config.Bak"); }, 0},
        {"dangling link", [] { fs::create_symlink("nowhere", "Config.Bak"); }, 0},
        {"hard link", [] { fs::create_hard_link("outside", "Config.Bak"); }, 0},
        {"fifo", [] { ASSERT_EQ(mkfifo("Config.Bak", 0644), 0); }, 0},
        {"directory", [] { fs::create_directory("Config.Bak"); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        WriteFileBytes("CONFIG.PX", source);
        WriteFileBytes("outside", outside);
        c.plant();
        EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), c.result);
        EXPECT_EQ(FileBytes("outside"), outside);
        // Opening the dangling link for writing with creation allowed would have made this file.
        EXPECT_FALSE(fs::exists("nowhere"));
        if (c.result == 0) {
            // symlink_status does not follow links, so a link to a regular file would fail here.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("Config.Bak")));
            EXPECT_EQ(FileBytes("Config.Bak"), source);
        }
        EXPECT_TRUE(Temporaries().empty());
    }
}

TEST_F(FilesTest, TheCopyGivesNoMoreAccessThanTheFile) {
    if (!Root()) GTEST_SKIP() << "owners and groups of others need root";
    // When the owner cannot be given the copy stays root's, and mode 0640 is kept as long as the
    // group matches. With neither given, the group would be root's own, so the group's read bit
    // goes and 0640 becomes 0600.
    struct Case {
        const char* what;
        std::function<void()> faults;
        uid_t owner;
        gid_t group;
        int mode;
    } cases[] = {
        {"owner and group given", [] {}, 4321, 4322, 0640},
        {"group given, owner not", [&] {
             int calls = 0;
             // Refuses the first Chown and lets the second through. The counter moves only on
             // Chown steps, because && stops at the first false part, so other steps do not use up
             // the refusal. It is a mutable copy, as the local is gone when the hook runs.
             SetFileFaultHook([calls](FileStep s, const std::string&) mutable {
                 return s == FileStep::Chown && calls++ == 0 ? EPERM : 0;
             });
         }, 0, 4322, 0640},
        {"neither", [&] { FailAt(FileStep::Chown, EPERM); }, 0, 0, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case's copy, with its owner and mode, must not be there to influence this
        // one.
        fs::remove("Config.Bak");
        WriteFileBytes("CONFIG.PX", Bytes(4652, 1));
        ASSERT_EQ(chown("CONFIG.PX", 4321, 4322), 0);
        ASSERT_EQ(chmod("CONFIG.PX", 0640), 0);
        c.faults();
        EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
        SetFileFaultHook(nullptr);
        const Stat bak("Config.Bak");
        EXPECT_EQ(bak.st.st_uid, c.owner);
        EXPECT_EQ(bak.st.st_gid, c.group);
        EXPECT_EQ(bak.mode(), c.mode);
    }
}

TEST_F(FilesTest, ALargeFileIsCopiedInBlocksWithItsHoles) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 1));
    // Here truncate makes the file longer: 64 << 20 is 67108864 bytes, and those after the first
    // 4652 take no disk blocks where the file system supports holes.
    ASSERT_EQ(truncate("CONFIG.PX", 64 << 20), 0);  // 64 MiB, all but the record a hole
    EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
    const Stat bak("Config.Bak");
    EXPECT_EQ(bak.st.st_size, 64 << 20);
    // st_blocks counts units of 512 bytes. The record needs only a few KiB, far below the 1 MiB
    // limit; zeros written out would take the full 64 MiB.
    EXPECT_LT(bak.st.st_blocks * 512, 1 << 20);  // the holes stay holes
    EXPECT_EQ(ReadBlock("Config.Bak", 4652), Bytes(4652, 1));
}

TEST_F(FilesTest, TheCopyIsRestoredOnlyWhileItIsTheOneWritten) {
    const auto start = Bytes(5000, 1);  // bytes past the record come back too
    const auto changed = Bytes(4652, 2);
    struct Case {
        const char* what;
        std::function<void()> meddle;
        bool restored;
    } cases[] = {
        {"untouched", [] {}, true},
        {"replaced by another file", [&] {
             // The same bytes as the copy, so comparing contents would not notice; the identity
             // noted by CopyFile has to tell the two files apart.
             WriteFileBytes("other", start);
             fs::rename("other", "Config.Bak");
         }, false},
        {"rewritten in place", [&] { WriteFileBytes("Config.Bak", start); }, false},
        {"made a link to the copy", [] {
             // The name still leads to the very file that was written, but it is now a link, and
             // that alone has to stop the restore.
             fs::rename("Config.Bak", "kept");
             fs::create_symlink("kept", "Config.Bak");
         }, false},
        {"made a fifo", [] {
             fs::remove("Config.Bak");
             ASSERT_EQ(mkfifo("Config.Bak", 0644), 0);
         }, false},
        {"removed", [] { fs::remove("Config.Bak"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        WriteFileBytes("CONFIG.PX", start);
        FileIdentity copy;
        ASSERT_EQ(CopyFile("CONFIG.PX", "Config.Bak", &copy), 0);
        WriteFileBytes("CONFIG.PX", changed);
        usleep(2000);  // a rewrite shows in the time of change
        c.meddle();
        EXPECT_EQ(RestoreCopy(copy, "CONFIG.PX"), c.restored);
        // Either all 5000 bytes of the start come back or the 4652 changed ones stay untouched; a
        // refused restore must not alter CONFIG.PX.
        EXPECT_EQ(FileBytes("CONFIG.PX"), c.restored ? start : changed);
    }
}

TEST_F(FilesTest, UnderTheLockEveryOtherTemporaryIsStale) {
    WriteFileBytes("CONFIG.PX", {1});
    // Process 1 is running, so the default rule keeps its temporary, as the earlier test on stale
    // temporaries shows. With AllButOurs a live process no longer protects its file; only our own
    // number does.
    const std::string alive = ".CONFIG.PX.1.tmp", ours = ".CONFIG.PX." + std::to_string(getpid()) + ".tmp";
    WriteFileBytes(alive, {2});
    WriteFileBytes(ours, {2});
    RemoveStaleTemporaries("CONFIG.PX", StaleTemporaries::AllButOurs);
    EXPECT_FALSE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(ours));
}
