// Every way a run can go wrong, on the real program: what the sysop sees,
// the exit status, a sane terminal, and a CONFIG.PX that is never torn.
#include <signal.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "app_session.h"
#include "folder_setup.h"

using namespace e2e;

namespace {
// Every failure report opens with this line. FindRow gives 0 when the text is not on the screen,
// so the checks below compare with 0.
const char* Heading = "─═╪═─ A Small error has developed.";

// Call it once the run has ended, since it also wants the terminal fully restored. The problem is
// given without its "Problem : " label, and the EXPECTs let one run show every part that is
// missing.
void ExpectReport(TermSession& t, const std::string& problem) {
    EXPECT_NE(t.FindRow(Heading), 0) << t.ScreenText();
    EXPECT_NE(t.FindRow("Problem : " + problem + "  Please correct this error."), 0) << t.ScreenText();
    EXPECT_NE(t.FindRow("Address - "), 0);
    EXPECT_NE(t.FindRow("Cheers,"), 0);
    EXPECT_EQ(t.UnrestoredState(), "");
}

// Area 9 for the new users' message, and Enter: a save, which fails as a
// full disk does, with the report and status 101.
void SaveFailsAsOnAFullDisk(TermSession& t) {
    // The main menu must already be showing, as item 4 is typed without waiting for it.
    t.Type("4");
    // A failed ASSERT leaves only this helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(t.WaitForText("Area to post message : ", 12));
    t.Type("9");
    t.Press(TermKey::Enter);
    EXPECT_EQ(t.WaitForExit(), 101);
    ExpectReport(t, "Disk write error.");
}

// A small file system of its own, mounted while the test runs (root only).
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& where) : path_(where) {
        std::filesystem::create_directories(path_);
        // The folder must exist before it can be a mount point. When the mount is refused mounted_
        // stays false, the tests skip and the destructor unmounts nothing.
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH lets the unmount succeed even while something still uses the folder. The
        // tests declare the disk after their ScratchDir, so it is unmounted before that folder's
        // destructor runs.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // A remount changes the flags of the existing mount, so no source or type is needed. The
    // kernel refuses it while a file there is open for writing.
    bool ReadOnly() { return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    void Fill() {
        std::ofstream out(path_ / "filler", std::ios::binary);
        std::string block(4096, 'x');
        // 256k holds 64 blocks of 4096 bytes, so a write fails and ends the loop long before 1000,
        // which is only an upper bound.
        for (int i = 0; i < 1000 && out.write(block.data(), block.size()); ++i) {
        }
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};
}  // namespace

TEST(FaultsE2E, FullDiskDuringASaveGivesDiskWriteError) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScratchDir dir;
    SmallDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    auto t = StartPlixcfg(dir / "disk");
    ASSERT_TRUE(AtMainMenu(*t));
    // Taken before the disk is filled: the first start has created the record by now, and the
    // failed save must leave exactly these bytes.
    const std::string before = Record(dir / "disk" / "CONFIG.PX");
    disk.Fill();
    ASSERT_NO_FATAL_FAILURE(SaveFailsAsOnAFullDisk(*t));
    EXPECT_NE(t->FindRow("If the problem is out of your hands, please let me"), 0);
    EXPECT_EQ(Record(dir / "disk" / "CONFIG.PX"), before);
}

// Under ulimit -f 4 (4096 bytes, less than a record) every write of a whole
// record fails: the start-up copy with its notice, a save with its report;
// neither ends the program by SIGXFSZ, and no temporary is left. (Leaving
// with N would write the record too, and fail as the save does.)
TEST(FaultsE2E, TheFileSizeLimitFailsTheWritesInsteadOfEndingTheProgram) {
    ScratchDir dir;
    // This run has no limit, so it leaves a whole CONFIG.PX and Config.Bak for the limited runs to
    // preserve.
    const std::string start = DefaultRecordIn(dir.path());
    auto limited = [&] {
        TermOptions options;
        // The limit is set in the shell and kept across exec. As exec replaces bash, the status
        // the session sees is the program's own.
        options.argv = {"bash", "-c", "ulimit -f 4 && exec '" PLIXCFG_PATH "'"};
        options.cwd = dir.path();
        return std::make_unique<TermSession>(options);
    };
    {
        auto t = limited();
        ASSERT_TRUE(t->WaitForText("Config.Bak could not be written: there is no copy of")) << t->ScreenText();
        // Here a timeout is the wanted result: the notice stays until a key is pressed.
        EXPECT_EQ(t->WaitForExit(std::chrono::milliseconds(300)), kTimedOut);
        t->Type("x");
        EXPECT_EQ(LeaveKeeping(*t), 0);
        EXPECT_EQ(t->UnrestoredState(), "");
        // The whole listing is compared, so a leftover temporary would show up as an extra name.
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>({"CONFIG.PX", "Config.Bak"}));
        EXPECT_EQ(Record(dir / "CONFIG.PX"), start);
        EXPECT_EQ(Record(dir / "Config.Bak"), start);  // the earlier copy, whole
    }
    {
        auto t = limited();
        ASSERT_TRUE(PassNotice(*t, "x"));
        ASSERT_NO_FATAL_FAILURE(SaveFailsAsOnAFullDisk(*t));
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>({"CONFIG.PX", "Config.Bak"}));
        EXPECT_EQ(Record(dir / "CONFIG.PX"), start);
        EXPECT_EQ(Record(dir / "Config.Bak"), start);  // the earlier copy, whole
    }
}

TEST(FaultsE2E, ReadOnlyFileSystemGivesWriteProtected) {
    if (geteuid() != 0) GTEST_SKIP() << "remounting a tmpfs read-only needs root";
    ScratchDir dir;
    SmallDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    auto t = StartPlixcfg(dir / "disk");
    ASSERT_TRUE(AtMainMenu(*t));
    const std::string before = Record(dir / "disk" / "CONFIG.PX");
    ASSERT_TRUE(disk.ReadOnly());
    // Pressing Enter on the origin line without changing it still writes the record, which is how
    // the run meets the read-only disk. The status is 150, not the 101 of a full disk.
    t->Type("5");
    ASSERT_TRUE(t->WaitForText("Origin : ", 11));
    t->Press(TermKey::Enter);
    EXPECT_EQ(t->WaitForExit(), 150);
    ExpectReport(*t, "Disk is write-protected.");
    EXPECT_EQ(Record(dir / "disk" / "CONFIG.PX"), before);
}

TEST(FaultsE2E, UnwritableOrDirectoryConfigIsReportedAndKept) {
    {
        ScratchDir dir;
        // The record has its full size, so the run cannot be stopped for a short file, which gives
        // status 100 in FileSizes.
        const std::string record(RecordSize, '\0');
        WriteFileBytes(dir / "CONFIG.PX", record);
        ASSERT_EQ(chmod((dir / "CONFIG.PX").c_str(), 0444), 0);
        auto t = StartPlixcfg(dir.path());
        EXPECT_EQ(t->WaitForExit(), 5);
        ExpectReport(*t, "File not found.");
        EXPECT_EQ(Record(dir / "CONFIG.PX"), record);
        // The run ends before the start-up copy is made.
        EXPECT_FALSE(std::filesystem::exists(dir / "Config.Bak"));
    }
    {
        ScratchDir dir;
        std::filesystem::create_directory(dir / "CONFIG.PX");
        auto t = StartPlixcfg(dir.path());
        EXPECT_EQ(t->WaitForExit(), 5);
        ExpectReport(*t, "File not found.");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "CONFIG.PX"));
    }
}

TEST(FaultsE2E, RemovedWhileRunning) {
    ScratchDir dir;
    {
        // A question re-reads the file: gone means file not found.
        auto t = StartPlixcfg(dir.path());
        ASSERT_TRUE(AtMainMenu(*t));
        std::filesystem::remove(dir / "CONFIG.PX");
        t->Type("1");
        ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
        t->Type("A");
        // The text is the same as for an unwritable file or a directory at start-up; only the
        // status, 2 instead of 5, tells them apart.
        EXPECT_EQ(t->WaitForExit(), 2);
        ExpectReport(*t, "File not found.");
    }
    {
        // A save simply creates it again.
        auto t = StartPlixcfg(dir.path());
        ASSERT_TRUE(AtMainMenu(*t));
        std::filesystem::remove(dir / "CONFIG.PX");
        t->Type("6");
        ASSERT_TRUE(t->WaitForText("Area to Post Answers : ", 12));
        t->Press(TermKey::Enter);
        EXPECT_EQ(LeaveKeeping(*t), 0);
        EXPECT_EQ(Record(dir / "CONFIG.PX").size(), RecordSize);
    }
}

TEST(FaultsE2E, StaleReadOnlyBackupGivesANoticeAndNUndoesFromMemory) {
    ScratchDir dir;
    const std::string start = DefaultRecordIn(dir.path());
    // Filled with S so that it cannot pass for the real record: had N restored from Config.Bak,
    // CONFIG.PX would end up all S.
    const std::string stale(RecordSize, 'S');
    WriteFileBytes(dir / "Config.Bak", stale);
    ASSERT_EQ(chmod((dir / "Config.Bak").c_str(), 0444), 0);
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(t->WaitForText("Config.Bak could not be written: there is no copy of"));
    // The main menu must not be drawn until the notice has been passed.
    EXPECT_FALSE(t->FindRow("Plix User v1.0; Configuration"));
    t->Type("x");
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("4");
    ASSERT_TRUE(t->WaitForText("Area to post message : ", 12));
    t->Type("33");
    t->Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(*t));
    // The area is on disk as soon as Enter is pressed, before the exit question, so N has to write
    // the old record back.
    EXPECT_EQ(Int16At(Record(dir / "CONFIG.PX"), 4128), 33);
    t->Type("7");
    ASSERT_TRUE(t->WaitForText("Save changes (Y/n) ?", 12));
    t->Type("N");
    EXPECT_EQ(t->WaitForExit(), 0);
    EXPECT_EQ(Record(dir / "Config.Bak"), stale);
    EXPECT_EQ(Record(dir / "CONFIG.PX"), start);
}

TEST(FaultsE2E, FileSizes) {
    // One byte short is a read error, the exact size is accepted, and 5000 bytes are a record with
    // 348 to spare.
    struct Case { size_t size; int status; } cases[] = {{0, 100}, {4651, 100}, {4652, 0}, {5000, 0}};
    for (const auto& c : cases) {
        ScratchDir dir;
        std::string bytes(c.size, '\0');
        // DefaultRecordIn runs the program in this same folder; the next line then replaces its
        // CONFIG.PX with the longer bytes.
        if (c.size >= RecordSize) bytes = DefaultRecordIn(dir.path()) + std::string(c.size - RecordSize, 'z');
        WriteFileBytes(dir / "CONFIG.PX", bytes);
        auto t = StartPlixcfg(dir.path());
        if (c.status != 0) {
            EXPECT_EQ(t->WaitForExit(), c.status) << c.size;
            ExpectReport(*t, "Disk read error.");
            EXPECT_EQ(Record(dir / "CONFIG.PX"), bytes);
            continue;
        }
        ASSERT_TRUE(AtMainMenu(*t)) << c.size;
        t->Type("6");
        ASSERT_TRUE(t->WaitForText("Area to Post Answers : ", 12));
        t->Press(TermKey::Enter);
        EXPECT_EQ(LeaveKeeping(*t), 0) << c.size;
        // The save writes just the record: of 5000 bytes the 348 z's at the end are gone, and the
        // rest is unchanged.
        EXPECT_EQ(Record(dir / "CONFIG.PX"), bytes.substr(0, RecordSize)) << c.size;
    }
}

TEST(FaultsE2E, RandomRecordOpensEveryScreen) {
    ScratchDir dir;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(4652);
    std::string bytes(RecordSize, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    // Questions lie 256 bytes apart, a length byte and room for 255 characters, so the length
    // bytes are at 0, 256 and so on up to 2304.
    for (int q = 0; q < 10; ++q) bytes[256 * q] = '\xFF';  // every question 255 characters long
    WriteFileBytes(dir / "CONFIG.PX", bytes);
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("1");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    t->Type("A");
    ASSERT_TRUE(t->WaitForText(" Question 1 of 10 ", 6));
    t->Press(TermKey::F10);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    t->Type("K");
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("2");
    ASSERT_TRUE(t->WaitForText(" System ", 5));
    t->Press(TermKey::F10);
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("3");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
    for (const char* item : {"1", "2", "3", "4", "5"}) {
        t->Type(item);
        ASSERT_TRUE(t->WaitForText(" : ", 6)) << item;
        t->Press(TermKey::Esc);
        ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8)) << item;
    }
    t->Type("6");
    ASSERT_TRUE(t->WaitForText("Press any key to Continue...", 7));
    t->Type("x");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
    t->Type("7");
    for (const char* item : {"4", "5", "6"}) {
        // Checked at the top of each round, this also shows that Esc left the item before;
        // LeaveKeeping does the same for the last one.
        ASSERT_TRUE(AtMainMenu(*t));
        t->Type(item);
        ASSERT_TRUE(t->Settle());
        t->Press(TermKey::Esc);
    }
    EXPECT_EQ(LeaveKeeping(*t), 0);
    const std::string after = Record(dir / "CONFIG.PX");
    // An ASSERT, because Int16At below reads at a fixed offset without checking the length.
    ASSERT_EQ(after.size(), RecordSize);
    // The length started as 255, which could only stay within 75 beside a value of -180 or less.
    EXPECT_LE(static_cast<uint8_t>(after[0]) + Int16At(after, 2570), 75);  // question 1 was saved normalised
}

TEST(FaultsE2E, TermAndHupInAFormRestoreTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP}) {
        ScratchDir dir;
        auto t = StartPlixcfg(dir.path());
        ASSERT_TRUE(AtMainMenu(*t));
        t->Type("2");
        ASSERT_TRUE(t->WaitForText(" System ", 5));
        t->Type("x");
        // Waits until the typed x has been handled, so the signal arrives in the middle of an
        // edit.
        ASSERT_TRUE(t->Settle());
        ASSERT_EQ(kill(t->pid(), sig), 0);
        EXPECT_EQ(t->WaitForExit(), -sig) << sig;  // ended by the signal, once the terminal is restored
        EXPECT_EQ(t->UnrestoredState(), "") << sig;
        EXPECT_EQ(Record(dir / "CONFIG.PX").size(), RecordSize);
    }
}

TEST(FaultsE2E, SecondEditorInTheSameFolderIsTurnedAway) {
    ScratchDir dir;
    auto first = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*first));
    const std::string record = Record(dir / "CONFIG.PX");
    auto second = StartPlixcfg(dir.path());
    EXPECT_EQ(second->WaitForExit(), 1);
    EXPECT_NE(second->FindRow("CONFIG.PX is being edited by process " + std::to_string(first->pid()) + " (plixcfg)"), 0)
        << second->ScreenText();
    EXPECT_EQ(second->UnrestoredState(), "");
    // Turned away before the terminal was touched.
    EXPECT_FALSE(second->DecMode(1049).has_value());
    // Mode 1049 is the alternate screen and 1000 mouse reporting; no value means the program never
    // switched either on or off.
    EXPECT_FALSE(second->DecMode(1000).has_value());
    EXPECT_EQ(Record(dir / "CONFIG.PX"), record);
    EXPECT_EQ(LeaveKeeping(*first), 0);
    // Once the first has gone the folder is free again.
    auto third = StartPlixcfg(dir.path());
    // The first run has to be over by now, or this one would be turned away as the second was.
    EXPECT_TRUE(AtMainMenu(*third));
}

TEST(FaultsE2E, NoTerminalIsOneLineOnStandardErrorAndTouchesNothing) {
    ScratchDir dir;
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    // A TermSession would supply a terminal, so this test starts the program itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new session has no controlling terminal, so /dev/tty cannot be opened.
        setsid();
        dup2(err[1], 2);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        execl(PLIXCFG_PATH, "plixcfg", static_cast<char*>(nullptr));
        // 98 and 99 mark a failed exec or chdir, so neither can be taken for the program's own
        // status 1.
        _exit(98);
    }
    // While the parent holds a write end open, the read loop never sees the end of the pipe and
    // would hang.
    close(err[1]);
    std::string said;
    char buf[256];
    // Reads to the end before waiting, so the child cannot block on a full pipe.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // A normal first start would have created CONFIG.PX here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
