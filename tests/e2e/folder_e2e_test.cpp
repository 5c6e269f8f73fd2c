// The door's folder as the sysop set it up, on the real program: owner,
// group, mode and links of CONFIG.PX kept, nothing of the program's own left
// behind, one editor per file whatever names lead to it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "app_session.h"
#include "folder_setup.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {
// setpriv drops user, group and supplementary groups, then runs the program in its place, so the
// caller must be root. The program then gets only the rights Door has in dir.
std::unique_ptr<TermSession> StartAsDoor(const fs::path& dir) {
    TermOptions options;
    options.argv = {"setpriv", "--reuid=" + std::to_string(Door), "--regid=" + std::to_string(Door), "--clear-groups",
                    PLIXCFG_PATH};
    options.cwd = dir;
    return std::make_unique<TermSession>(options);
}

// Reads the peak resident size the kernel keeps for pid, so the process must still be running. A
// line such as "VmHWM:   5120 kB" gives 5120, because stol skips the blanks and stops before the
// unit. Without such a line, or when the file cannot be opened, the result is -1.
long PeakMemoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// In the order Listing sorts them: by byte value, the capital O of CONFIG.PX comes before the
// small o of Config.Bak.
const std::vector<std::string> Both{"CONFIG.PX", "Config.Bak"};
}  // namespace

TEST(FolderE2E, OwnerGroupAndModeSurviveASaveAndN) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of the door's user needs root";
    ScratchDir dir;
    const std::string start = DefaultRecordIn(dir.path());
    const fs::path file = dir / "CONFIG.PX";
    ASSERT_EQ(chown(file.c_str(), Door, Door), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // With the old backup gone, the Config.Bak checked below is one this run made, with the owner
    // and mode the program gave it.
    fs::remove(dir / "Config.Bak");

    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(SetArea(*t, "12"));
    for (const char* name : {"CONFIG.PX", "Config.Bak"}) {
        const struct stat st = StatOf(dir / name);
        EXPECT_EQ(st.st_uid, Door) << name;
        EXPECT_EQ(st.st_gid, Door) << name;
        // The mask drops the file type bits: a regular file's 0100640 compares as 0640, while
        // setuid, setgid and sticky bits would still show.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
    // Shows that the edit reached the disk before leaving. Otherwise the comparison with start
    // further down would also pass for a program that never saved.
    EXPECT_EQ(Int16At(Record(file), 4128), 12);
    EXPECT_EQ(LeaveThrowingAway(*t), 0);
    // Undoing writes the file a second time, so owner, group and mode are read afresh; either
    // write could lose them.
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, Door);
    EXPECT_EQ(st.st_gid, Door);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Record(file), start);
    EXPECT_EQ(Listing(dir.path()), Both);
}

TEST(FolderE2E, EveryNameOfAHardLinkedFileShowsTheSavedRecord) {
    ScratchDir dir;
    const std::string start = DefaultRecordIn(dir.path());
    fs::create_hard_link(dir / "CONFIG.PX", dir / "door.px");
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(SetArea(*t, "21"));
    // Read through the other name on purpose. A save that renamed a new file over CONFIG.PX would
    // leave door.px on the old inode with the old record.
    EXPECT_EQ(Int16At(Record(dir / "door.px"), 4128), 21);
    EXPECT_EQ(LeaveThrowingAway(*t), 0);
    EXPECT_EQ(Record(dir / "door.px"), start);
    EXPECT_EQ(StatOf(dir / "CONFIG.PX").st_ino, StatOf(dir / "door.px").st_ino);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"CONFIG.PX", "Config.Bak", "door.px"}));
}

TEST(FolderE2E, AFolderTheSysopMayNotWriteInStillSavesAndUndoes) {
    if (geteuid() != 0) GTEST_SKIP() << "running as the door's user needs root";
    ScratchDir dir;
    const std::string start = DefaultRecordIn(dir.path());
    fs::remove(dir / "Config.Bak");
    // Door can read and search this folder but create nothing in it, which rules out a backup, a
    // temporary file and a rename. The record itself is handed to Door on the next line and stays
    // writable.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // root's, not the door's to write in
    ASSERT_EQ(chown((dir / "CONFIG.PX").c_str(), Door, Door), 0);
    const ino_t inode = StatOf(dir / "CONFIG.PX").st_ino;

    auto t = StartAsDoor(dir.path());
    // No Config.Bak can be made here, and the run opens with a notice that has to be passed before
    // SetArea can work the menu.
    ASSERT_TRUE(PassNotice(*t)) << t->ScreenText();
    ASSERT_TRUE(SetArea(*t, "34"));
    EXPECT_EQ(Int16At(Record(dir / "CONFIG.PX"), 4128), 34);
    EXPECT_EQ(LeaveThrowingAway(*t), 0);
    EXPECT_EQ(Record(dir / "CONFIG.PX"), start);
    EXPECT_EQ(StatOf(dir / "CONFIG.PX").st_ino, inode);  // rewritten in place each time
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"CONFIG.PX"});
}

TEST(FolderE2E, ARestoreOnAFullDiskEndsWithItsReportAndTheFileWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScratchDir dir;
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs here";
    {
        // The inner block ends the session before the disk under it is detached.
        auto t = StartPlixcfg(disk);
        ASSERT_TRUE(SetArea(*t, "45"));
        // Taken before the disk fills up: this is the content that must survive the failed
        // restore.
        const std::string saved = Record(disk / "CONFIG.PX");
        {
            std::ofstream out(disk / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // A hundred blocks of 4096 bytes are 400 KiB, more than the 256 KiB disk holds, so a
            // failed write ends the loop early. Leaving the block closes the filler before the
            // restore is tried.
            for (int i = 0; i < 100 && out.write(block.data(), block.size()); ++i) {
            }
        }
        EXPECT_EQ(LeaveThrowingAway(*t), 101);
        EXPECT_NE(t->FindRow("Problem : Disk write error.  Please correct this error."), 0) << t->ScreenText();
        // The file must hold the last saved record in full, neither cut short nor partly
        // overwritten by the restore that failed.
        EXPECT_EQ(Record(disk / "CONFIG.PX"), saved);
        EXPECT_EQ(Listing(disk), (std::vector<std::string>{"CONFIG.PX", "Config.Bak", "filler"}));
    }
    // Detaching succeeds even if something still has the disk open, and it comes before ScratchDir
    // clears the folder the disk is mounted in.
    umount2(disk.c_str(), MNT_DETACH);
}

TEST(FolderE2E, PlantedNamesAreNeitherFollowedNorInTheWay) {
    struct Case {
        const char* what;
        // Called once the folder has its CONFIG.PX and no Config.Bak. The link cases build the
        // outside path from the folder's own name, /tmp/x giving /tmp/x-outside, and this must
        // match the path the loop below computes.
        std::function<void(const fs::path&)> plant;
        // True only for the directory in the backup's place. That directory stays, which is why
        // its listing is still Both, and the checks of the backup's content are left out.
        bool notice;
        // A plain old lock file is expected to be gone afterwards, while a directory or fifo of
        // that name stays where it was.
        std::vector<std::string> after;  // the folder's listing after the run
    } cases[] = {
        {"backup a directory", [](const fs::path& d) { fs::create_directory(d / "Config.Bak"); }, true, Both},
        {"backup a link out of the folder",
         [](const fs::path& d) { fs::create_symlink(d.parent_path() / (d.filename().string() + "-outside"), d / "Config.Bak"); },
         false, Both},
        {"backup a hard link to a file outside",
         [](const fs::path& d) { fs::create_hard_link(d.parent_path() / (d.filename().string() + "-outside"), d / "Config.Bak"); },
         false, Both},
        {"backup a fifo", [](const fs::path& d) { mkfifo((d / "Config.Bak").c_str(), 0644); }, false, Both},
        {"old lock file, plain", [](const fs::path& d) { WriteFileBytes(d / ".plixcfg.lock", "      1234\n"); }, false, Both},
        {"old lock name, a directory", [](const fs::path& d) { fs::create_directory(d / ".plixcfg.lock"); }, false,
         {".plixcfg.lock", "CONFIG.PX", "Config.Bak"}},
        {"old lock name, a fifo", [](const fs::path& d) { mkfifo((d / ".plixcfg.lock").c_str(), 0644); }, false,
         {".plixcfg.lock", "CONFIG.PX", "Config.Bak"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path outside = dir.path().parent_path() / (dir.path().filename().string() + "-outside");
        // Written before plant runs, because a hard link needs an existing target.
        WriteFileBytes(outside, "outside");
        const std::string start = DefaultRecordIn(dir.path());
        fs::remove(dir / "Config.Bak");
        c.plant(dir.path());

        auto t = StartPlixcfg(dir.path());
        if (c.notice) {
            ASSERT_TRUE(PassNotice(*t)) << t->ScreenText();
        }
        ASSERT_TRUE(SetArea(*t, "56")) << t->ScreenText();
        EXPECT_EQ(LeaveThrowingAway(*t), 0);
        EXPECT_EQ(Record(dir / "CONFIG.PX"), start);
        // Writing the backup through a planted link, symbolic or hard, would have replaced this
        // text.
        EXPECT_EQ(Record(outside), "outside");
        if (!c.notice) {
            // symlink_status looks at the name itself. is_regular_file on the plain path would
            // follow a link left in place and pass.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "Config.Bak")));
            EXPECT_EQ(Record(dir / "Config.Bak"), start);
        }
        EXPECT_EQ(Listing(dir.path()), c.after);
        // This file lies beside the scratch folder, not in it, so the test removes it itself.
        fs::remove(outside);
    }
}

TEST(FolderE2E, NodeFoldersSharingOneFileGetOneEditor) {
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard links" : "symbolic links");
        ScratchDir dir;
        fs::create_directories(dir / "shared");
        fs::create_directories(dir / "node1");
        fs::create_directories(dir / "node2");
        DefaultRecordIn(dir / "shared");
        for (const char* node : {"node1", "node2"}) {
            // The symbolic link's target is resolved from the folder the link is in:
            // node1/../shared/CONFIG.PX. With hard links no path leads from one folder to the
            // other, so only the file's identity can show that it is shared.
            if (hard) fs::create_hard_link(dir / "shared/CONFIG.PX", dir / node / "CONFIG.PX");
            else fs::create_symlink("../shared/CONFIG.PX", dir / node / "CONFIG.PX");
        }
        auto first = StartPlixcfg(dir / "node1");
        // The first editor must be up and holding the file before the second starts; otherwise
        // either of them could win.
        ASSERT_TRUE(AtMainMenu(*first));
        auto second = StartPlixcfg(dir / "node2");
        EXPECT_EQ(second->WaitForExit(), 1);
        EXPECT_NE(second->FindRow("CONFIG.PX is being edited by process " + std::to_string(first->pid()) + " (plixcfg)"), 0)
            << second->ScreenText();
        // No value means mode 1049, the alternate screen, was neither set nor reset: the second
        // editor gave up before taking over the screen.
        EXPECT_FALSE(second->DecMode(1049).has_value());
        EXPECT_EQ(Listing(dir / "node2"), std::vector<std::string>{"CONFIG.PX"});
        EXPECT_EQ(LeaveKeeping(*first), 0);
    }
}

TEST(FolderE2E, AnotherProgramHoldingTheFolderIsNamed) {
    ScratchDir dir;
    // The lock belongs to this open descriptor, so it holds until the close below, after the
    // program has exited.
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    auto t = StartPlixcfg(dir.path());
    EXPECT_EQ(t->WaitForExit(), 1);
    // The holder is the test process itself. The text stops at the bracket because the name after
    // it is that of the test executable.
    EXPECT_NE(t->FindRow("CONFIG.PX is being edited by process " + std::to_string(getpid()) + " ("), 0) << t->ScreenText();
    close(folder);
    EXPECT_TRUE(fs::is_empty(dir.path()));  // nothing created when the start fails
}

TEST(FolderE2E, ALinkNobodyTrustedPlacedIsReportedBeforeTheScreen) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    ScratchDir dir;
    const std::string record = DefaultRecordIn(dir.path());
    fs::remove(dir / "Config.Bak");
    fs::rename(dir / "CONFIG.PX", dir / "real.px");
    fs::create_symlink("real.px", dir / "CONFIG.PX");
    // lchown changes the link and leaves real.px with its owner; chown would follow the link and
    // change the file instead.
    ASSERT_EQ(lchown((dir / "CONFIG.PX").c_str(), Door, Door), 0);
    auto t = StartPlixcfg(dir.path());
    EXPECT_EQ(t->WaitForExit(), 5);
    EXPECT_NE(t->FindRow("Problem : File not found.  Please correct this error."), 0) << t->ScreenText();
    EXPECT_NE(t->FindRow("Address - "), 0);
    EXPECT_FALSE(t->DecMode(1049).has_value());
    EXPECT_EQ(t->UnrestoredState(), "");
    EXPECT_EQ(Record(dir / "real.px"), record);
    // No Config.Bak: the program stopped before making a backup.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"CONFIG.PX", "real.px"}));
}

TEST(FolderE2E, ALargeFileTakesNoMoreMemoryThanASmallOne) {
    long peak[2] = {};
    for (int large = 0; large < 2; ++large) {
        ScratchDir dir;
        DefaultRecordIn(dir.path());
        fs::remove(dir / "Config.Bak");
        if (large) fs::resize_file(dir / "CONFIG.PX", 100u << 20);  // 100 MiB, sparse
        auto t = StartPlixcfg(dir.path());
        // The peak is read only once the menu is up, when the file has been loaded and backed up.
        ASSERT_TRUE(AtMainMenu(*t));
        peak[large] = PeakMemoryKiB(t->pid());
        // The backup covers the whole length, 104857600 bytes for the large file, so the memory
        // limit below is not met by copying only the record.
        EXPECT_EQ(fs::file_size(dir / "Config.Bak"), large ? 100u << 20 : RecordSize);
        EXPECT_EQ(LeaveKeeping(*t), 0);
    }
    std::printf("peak memory: %ld KiB with a 4652-byte file, %ld KiB with a 100 MiB one\n", peak[0], peak[1]);
    // A failed reading is -1 and would make the difference meaningless.
    ASSERT_GT(peak[0], 0);
    // In KiB, so 1 MiB of slack. Holding the large file in memory would add about 102400.
    EXPECT_LT(peak[1] - peak[0], 1024);
}
