// What another user can plant in a door's folder, against the real programs
// run as root: a link of the door's is never followed, whatever it leads
// to and wherever it stands, and nothing of root's is read or written.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "app_session.h"
#include "folder_setup.h"
#include "run_program.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Fills root's files from end to end, so that any piece of them that reaches a screen, a message
// or a copy can be found by searching for these 15 characters.
constexpr const char* Marker = "ROOT-ONLY-BYTES";

// plixcfg in a terminal wide enough for the refusal's one line.
std::unique_ptr<TermSession> StartWide(const fs::path& dir) {
    TermOptions options;
    options.argv = {PLIXCFG_PATH};
    options.cwd = dir;
    // FindRow looks within one row, so a message wrapped at 80 columns would not be found whole.
    options.cols = 250;
    return std::make_unique<TermSession>(options);
}

void Link(const fs::path& target, const fs::path& at, uid_t owner) {
    fs::create_symlink(target, at);
    // lchown changes the link itself; chown would follow it and give root's file away, and would
    // fail on a dangling link. The same number serves as user and group.
    ASSERT_EQ(lchown(at.c_str(), owner, owner), 0) << at;
}

std::string AttributeOf(const fs::path& file, const char* key) {
    // Reads the attribute of the name itself, without following a link. The value has no
    // terminating zero, hence the length in the string below; any failure counts as "(none)".
    char value[256];
    const ssize_t n = lgetxattr(file.c_str(), key, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

// What a root-only folder holds, to see that nothing in it changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keyed by name, so a file created or removed shows as well as a changed one. For example, a
    // write through the dangling link would add "new.px".
    std::map<std::string, std::string> seen;
    for (const auto& e : fs::directory_iterator(folder)) {
        const struct stat st = StatOf(e.path());
        std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                           std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // Only regular files are opened: reading the FIFO would wait for a writer, and the device
        // has no end. The hash keeps a failing comparison short.
        if (S_ISREG(st.st_mode)) what += " bytes#" + std::to_string(std::hash<std::string>{}(Record(e.path())));
        seen[e.path().filename().string()] = what;
    }
    return seen;
}

// A door set up as the issue describes it: the door's own account owns the
// door's folder and its CONFIG.PX; root has files of its own elsewhere.
class TrustE2E : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path door, vault, victim;
    std::string record;  // a valid record of the door's

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a second user needs root";
        // Other users must be able to pass through this folder, since some tests act as the door's
        // account inside door. The vault below it is closed to them by its own mode.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        door = scratch / "door";
        vault = scratch / "vault";
        fs::create_directory(door);
        fs::create_directory(vault);
        ASSERT_EQ(chown(door.c_str(), Door, Door), 0);
        ASSERT_EQ(chmod(vault.c_str(), 0700), 0);
        std::string secret;
        while (secret.size() < 6000) secret += Marker;
        victim = vault / "victim";
        WriteFileBytes(victim, secret);
        // Gives a followed folder link something to find: with vault in the place of the door's
        // folder, this is the CONFIG.PX that would be opened.
        WriteFileBytes(vault / "CONFIG.PX", secret);
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        // Opening a FIFO for reading normally blocks until there is a writer, so a program that
        // opened the link's target to look at it would hang here.
        ASSERT_EQ(mkfifo((vault / "fifo").c_str(), 0600), 0);
        // On Linux this is the zero device, which gives as many bytes as are asked for, so a check
        // of the length read alone would not turn it away.
        ASSERT_EQ(mknod((vault / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
        // The path leads back to scratch, so the default files appear there, outside the vault.
        // The copy is removed and the record moved, and the door starts with CONFIG.PX alone.
        record = DefaultRecordIn(vault / "..");  // made once, then moved
        fs::remove(scratch / "Config.Bak");
        fs::rename(scratch / "CONFIG.PX", door / "CONFIG.PX");
        ASSERT_EQ(chown((door / "CONFIG.PX").c_str(), Door, Door), 0);
    }

    void ExpectVaultAsFound(const std::map<std::string, std::string>& before) {
        EXPECT_EQ(Snapshot(vault), before);
    }
};

// The links a door can plant, each at door/CONFIG.PX or on the way to it.
struct Plant {
    const char* what;
    // The last argument is where the final link goes. It may be another name in the door's folder
    // that is renamed later: the relative targets still lead to the same place from there.
    std::function<void(const fs::path& door, const fs::path& vault, const fs::path& at)> plant;
    std::vector<std::string> extra;  // names it adds to the door's folder besides CONFIG.PX
};

const std::vector<Plant>& Plants() {
    static const std::vector<Plant> plants = {
        {"the folder owner's link", [](const fs::path&, const fs::path& v, const fs::path& at) { Link(v / "victim", at, Door); }, {}},
        {"a chain through the folder owner's link",
         [](const fs::path& d, const fs::path& v, const fs::path& at) {
             // The last link is root's own and only the middle one is the door's, so a check of
             // CONFIG.PX's owner alone would let this through.
             Link(v / "victim", d / "hop", Door);
             Link("hop", at, 0);
         },
         {"hop"}},
        {"a folder component planted",
         [](const fs::path& d, const fs::path& v, const fs::path& at) {
             // Here the planted link is a folder in the middle of the path. Refusing a link as the
             // last part of a path is not enough to catch it.
             Link(v, d / "sub", Door);
             Link("sub/CONFIG.PX", at, 0);
         },
         {"sub"}},
        {"dangling into a root-only folder",
         [](const fs::path&, const fs::path& v, const fs::path& at) { Link(v / "new.px", at, Door); }, {}},
        {"to a FIFO", [](const fs::path&, const fs::path& v, const fs::path& at) { Link(v / "fifo", at, Door); }, {}},
        {"to a device", [](const fs::path&, const fs::path& v, const fs::path& at) { Link(v / "zero", at, Door); }, {}},
    };
    return plants;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    // Put in order because the result is compared with a folder listing element by element.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(TrustE2E, APlantedLinkIsRefusedByEveryCommandAndNothingOfRootsIsTouched) {
    const auto before = Snapshot(vault);
    for (const Plant& p : Plants()) {
        SCOPED_TRACE(p.what);
        fs::remove(door / "CONFIG.PX");
        p.plant(door, vault, door / "CONFIG.PX");
        std::vector<std::string> names = p.extra;
        names.push_back("CONFIG.PX");
        const std::vector<std::string> listing = Sorted(names);

        {
            auto t = StartWide(door);
            EXPECT_EQ(t->WaitForExit(), 5);
            EXPECT_NE(t->FindRow("plixcfg: CONFIG.PX: the symbolic link "), 0) << t->ScreenText();
            EXPECT_NE(t->FindRow("belongs to user 4321, not to root or you, so it is not followed; run as user 4321, "
                                 "or make the link as root"),
                      0)
                << t->ScreenText();
            EXPECT_NE(t->FindRow("Problem : File not found.  Please correct this error."), 0) << t->ScreenText();
            EXPECT_FALSE(t->DecMode(1049).has_value());
            EXPECT_EQ(t->ScreenText().find(Marker), std::string::npos);
        }
        EXPECT_EQ(Listing(door), listing);
        ExpectVaultAsFound(before);

        for (const auto& args : {std::vector<std::string>{"get", "AnswerArea"}, {"export"}, {"check"},
                                 {"set", "AnswerArea=9"}, {"import"}}) {
            const Result r = RunPlixconf(door, args, "AnswerArea = 9\n");
            EXPECT_EQ(r.status, 3) << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find("belongs to user 4321, not to root or you, so it is not followed"), std::string::npos)
                << args[0] << ": " << r.err;
            const bool writes = args[0] == "set" || args[0] == "import";
            EXPECT_TRUE(r.err.starts_with(writes ? "plixconf: CONFIG.PX: the symbolic link "
                                                 : "plixconf: cannot read CONFIG.PX: the symbolic link "))
                << args[0] << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "") << args[0];
            EXPECT_EQ(Listing(door), listing);
            ExpectVaultAsFound(before);
        }
        for (const auto& n : names) fs::remove(door / n);
    }
}

TEST_F(TrustE2E, APlantedFolderGivenWithDashCIsRefused) {
    const auto before = Snapshot(vault);
    Link(vault, door / "node", Door);
    // The same link is given by an absolute path, by a relative one and with "/." after it. In the
    // last form node is no longer the final part of the path, so it has to be checked on the way.
    for (const auto& args : {std::vector<std::string>{"-C", (door / "node").string(), "get", "AnswerArea"},
                             {"-C", "door/node", "export"},
                             {"-C", (door / "node").string(), "set", "AnswerArea=9"},
                             {"-C", "door/node/.", "import"}}) {
        const Result r = RunPlixconf(scratch.path(), args, "AnswerArea = 9\n");
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("node belongs to user 4321, not to root or you"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        ExpectVaultAsFound(before);
    }
    // Root's own link to the same place is the sysop's choice.
    fs::remove(door / "node");
    // The door's account owns the folder but root owns the link, which shows that the link's owner
    // decides and not the owner of its target.
    Link(door, scratch / "mine", 0);
    const Result r = RunPlixconf(scratch.path(), {"-C", "mine", "get", "AnswerArea"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
}

// The sysop's cd went through a link of the door's: the folder reached is
// root's, and its path has a link nobody trusted in it.
TEST_F(TrustE2E, AFolderReachedThroughAPlantedLinkIsRefused) {
    const auto before = Snapshot(vault);
    Link(vault, door / "node", Door);
    TermOptions options;
    options.argv = {PLIXCFG_PATH};
    // The process really starts in the vault, whose own files are root's. Only PWD, set on the
    // next line, still shows that a link of the door's was used to get there.
    options.cwd = door / "node";
    options.env = {{"PWD", (door / "node").string()}};
    options.cols = 250;
    auto t = std::make_unique<TermSession>(options);
    EXPECT_EQ(t->WaitForExit(), 5);
    EXPECT_NE(t->FindRow("the symbolic link " + (door / "node").string() + " belongs to user 4321"), 0)
        << t->ScreenText();
    const Result r = RunPlixconf(door / "node", {"set", "AnswerArea=9"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("the symbolic link " + (door / "node").string() + " belongs to user 4321"), std::string::npos)
        << r.err;
    ExpectVaultAsFound(before);

    // The same cd through root's own link is the sysop's choice.
    fs::remove(door / "node");
    Link(door, scratch / "mine", 0);
    EXPECT_EQ(RunPlixconf(scratch / "mine", {"get", "AnswerArea"}).out, "1\n");
}

// The owner is named, and the way out is one the sysop can type.
TEST_F(TrustE2E, TheRefusalNamesTheOwnerAndTheWayOut) {
    fs::remove(door / "CONFIG.PX");
    // This owner has an account name, so the message says "nobody" and can offer a command with
    // it; the owner in the other tests appears as the number 4321.
    Link(victim, door / "CONFIG.PX", 65534);
    const Result r = RunPlixconf(door, {"get", "AnswerArea"});
    EXPECT_EQ(r.status, 3);
    // Compared whole, because the command in it is meant to be typed as printed.
    EXPECT_EQ(r.err,
              "plixconf: cannot read CONFIG.PX: the symbolic link CONFIG.PX belongs to nobody, not to root or you, so "
              "it is not followed; run as nobody: `runuser -u nobody -- plixconf`, or make the link as root\n");
    auto t = StartWide(door);
    EXPECT_EQ(t->WaitForExit(), 5);
    EXPECT_NE(t->FindRow("plixcfg: CONFIG.PX: the symbolic link CONFIG.PX belongs to nobody, not to root or you, so it "
                         "is not followed; run as nobody: `runuser -u nobody -- plixcfg`, or make the link as root"),
              0)
        << t->ScreenText();
}

// Planted in CONFIG.PX's place while plixcfg runs: a save replaces the
// link with the record, never writes through it; N meets it and stops.
TEST_F(TrustE2E, ALinkPlantedAfterStartUpIsReplacedBySaveAndStopsN) {
    const auto before = Snapshot(vault);
    for (const Plant& p : Plants()) {
        for (bool save : {true, false}) {
            SCOPED_TRACE(std::string(p.what) + (save ? ", save" : ", N"));
            auto t = StartPlixcfg(door);
            ASSERT_TRUE(AtMainMenu(*t)) << t->ScreenText();
            p.plant(door, vault, door / "planted");
            // The link is made under another name and renamed over the record, so CONFIG.PX
            // changes from file to link in one step and is never absent.
            fs::rename(door / "planted", door / "CONFIG.PX");
            std::vector<std::string> names = p.extra;
            names.push_back("CONFIG.PX");
            names.push_back("Config.Bak");
            if (save) {
                ASSERT_TRUE(SetArea(*t, "56")) << t->ScreenText();
                // symlink_status looks at the name itself; plain status would follow a link and
                // report a regular file for the victim as well.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(door / "CONFIG.PX")));
                // Offset 4128 holds the area as a 16-bit number. The file must also still belong
                // to the door's account, though root wrote it.
                EXPECT_EQ(Int16At(Record(door / "CONFIG.PX"), 4128), 56);
                EXPECT_EQ(StatOf(door / "CONFIG.PX").st_uid, Door);
                EXPECT_EQ(LeaveKeeping(*t), 0);
            } else {
                EXPECT_EQ(LeaveThrowingAway(*t), 5);
                // N would have to write the old record back, meets the link and ends with 5,
                // leaving the link in place.
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(door / "CONFIG.PX")));
            }
            EXPECT_EQ(Listing(door), Sorted(names));
            ExpectVaultAsFound(before);
            for (const auto& n : names) fs::remove(door / n);
            // Each pass starts from a regular file with the door's ownership, whatever the one
            // before left.
            WriteFileBytes(door / "CONFIG.PX", record);
            ASSERT_EQ(chown((door / "CONFIG.PX").c_str(), Door, Door), 0);
        }
    }
}

// The folder itself swapped for a link while plixcfg runs: it keeps working
// in the folder it opened.
TEST_F(TrustE2E, AFolderSwappedForALinkAfterStartUpIsNotFollowed) {
    const auto before = Snapshot(vault);
    fs::create_directory(door / "node");
    ASSERT_EQ(chown((door / "node").c_str(), Door, Door), 0);
    fs::rename(door / "CONFIG.PX", door / "node/CONFIG.PX");
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "N");
        // Read anew on each pass: the first leaves 57 in the file, so in the second 60 is written
        // and N must bring back 57.
        const int startArea = Int16At(Record(door / "node/CONFIG.PX"), 4128);
        auto t = StartPlixcfg(door / "node");
        ASSERT_TRUE(AtMainMenu(*t));
        // The running program has the folder open under its old name. Its writes must turn up in
        // node.old, while the path it was started with now leads to the vault.
        fs::rename(door / "node", door / "node.old");
        Link(vault, door / "node", Door);
        ASSERT_TRUE(SetArea(*t, save ? "57" : "60"));
        EXPECT_EQ(Int16At(Record(door / "node.old/CONFIG.PX"), 4128), save ? 57 : 60);
        EXPECT_EQ(save ? LeaveKeeping(*t) : LeaveThrowingAway(*t), 0);
        // N restores from the copy in the opened folder as well, so neither the copy nor the
        // record is looked up by path again.
        EXPECT_EQ(Int16At(Record(door / "node.old/CONFIG.PX"), 4128), save ? 57 : startArea);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(door / "node")));
        ExpectVaultAsFound(before);
        fs::remove(door / "node");
        fs::rename(door / "node.old", door / "node");
    }
}

// CONFIG.PX swapped between a file and a link to a root file as fast as the
// door can, while root starts plixcfg and runs plixconf set.
TEST_F(TrustE2E, ARacingSwapperNeverGetsARootFileReadOrWritten) {
    const auto before = Snapshot(vault);
    fs::rename(door / "CONFIG.PX", door / "pristine.px");
    WriteFileBytes(door / "CONFIG.PX", record);
    ASSERT_EQ(chown((door / "CONFIG.PX").c_str(), Door, Door), 0);
    const pid_t swapper = fork();
    if (swapper == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(Door) != 0 || setuid(Door) != 0 || chdir(door.c_str()) != 0) _exit(1);
        const std::string to = victim.string();
        for (;;) {
            if (symlink(to.c_str(), "swap.link") == 0) rename("swap.link", "CONFIG.PX");
            if (link("pristine.px", "swap.file") == 0) rename("swap.file", "CONFIG.PX");
        }
    }
    ASSERT_GT(swapper, 0);
    int started = 0, refused = 0, set = 0, notSet = 0;
    const auto from = std::chrono::steady_clock::now();
    double inStarts = 0;
    for (int i = 0; i < 200; ++i) {
        {
            const auto at = std::chrono::steady_clock::now();
            auto t = StartPlixcfg(door);
            // At the menu, at the notice that there is no copy (the copy met the link), or ended.
            bool running = t->WaitForExit(std::chrono::milliseconds(100)) == kTimedOut;
            if (running) t->Settle();
            const bool menu = running && (t->FindRow("Plix User v1.0; Configuration") != 0 ||
                                          t->FindRow("Config.Bak could not be written") != 0);
            // A start slower than that (under an emulator) may still be on its way out.
            if (running && !menu) running = t->WaitForExit(std::chrono::seconds(5)) == kTimedOut;
            EXPECT_EQ(running, menu) << t->ScreenText();
            if (menu) ++started;
            else ++refused;
            EXPECT_EQ(t->ScreenText().find(Marker), std::string::npos);
            if (menu && fs::exists(fs::symlink_status(door / "Config.Bak"))) {
                EXPECT_EQ(Record(door / "Config.Bak").find(Marker), std::string::npos) << "start " << i;
                EXPECT_FALSE(fs::is_symlink(fs::symlink_status(door / "Config.Bak")));
            }
            inStarts += std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
        }
        const Result r = RunPlixconf(door, {"set", "AnswerArea=" + std::to_string(i % 90 + 2)});
        EXPECT_TRUE(r.status == 0 || r.status == 3 || r.status == 4) << r.status << " " << r.err;
        EXPECT_EQ(r.err.find(Marker), std::string::npos);
        (r.status == 0 ? set : notSet)++;
        ExpectVaultAsFound(before);
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::printf("racing swapper: %d starts reached the menu, %d were refused; %d sets written, %d refused; %.1f s (%.1f s in starts)\n",
                started, refused, set, notSet, seconds, inStarts);
    ExpectVaultAsFound(before);
    EXPECT_EQ(Record(victim).substr(0, 15), Marker);
}

// A second name made for CONFIG.PX while plixcfg runs leads to a file that
// is locked already.
TEST_F(TrustE2E, AHardLinkMadeAfterStartUpIsLockedOut) {
    const fs::path k1 = scratch / "k1", k2 = scratch / "k2";
    fs::create_directory(k1);
    fs::create_directory(k2);
    WriteFileBytes(k1 / "CONFIG.PX", record);
    auto t = StartPlixcfg(k1);
    ASSERT_TRUE(AtMainMenu(*t));
    // The two names lie in different folders, so a lock on the folder would not keep the second
    // program out. The file itself must be locked too.
    fs::create_hard_link(k1 / "CONFIG.PX", k2 / "CONFIG.PX");
    const Result r = RunPlixconf(scratch.path(), {"-C", "k2", "set", "AnswerArea=77"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("CONFIG.PX is being edited by process " + std::to_string(t->pid()) + " (plixcfg)"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(SetArea(*t, "58"));
    EXPECT_EQ(LeaveKeeping(*t), 0);
    // The save shows under both names, so a file with a second link is written in place; replacing
    // it would have left k2 with the old content.
    EXPECT_EQ(Int16At(Record(k2 / "CONFIG.PX"), 4128), 58);
    EXPECT_EQ(Int16At(Record(k2 / "CONFIG.PX"), 3614), Int16At(record, 3614));
    EXPECT_EQ(Record(k1 / "CONFIG.PX"), Record(k2 / "CONFIG.PX"));
}

// The file's own attributes stay with it through a replacing save and N;
// the start-up copy gets none.
TEST_F(TrustE2E, UserAttributesAreKeptBySaveAndN) {
    const fs::path file = door / "CONFIG.PX";
    // The length 4 covers "door" without its terminating zero, which is also how the value is read
    // back later.
    ASSERT_EQ(lsetxattr(file.c_str(), "user.tag", "door", 4, 0), 0) << "the file system keeps no user attributes";
    const ino_t inode = StatOf(file).st_ino;
    auto t = StartPlixcfg(door);
    ASSERT_TRUE(SetArea(*t, "59"));
    // A new inode proves that a different file now has the name. Only then does the next check
    // show that the attribute was carried over and not simply left alone.
    EXPECT_NE(StatOf(file).st_ino, inode);  // replaced, not rewritten
    EXPECT_EQ(AttributeOf(file, "user.tag"), "door");
    EXPECT_EQ(AttributeOf(door / "Config.Bak", "user.tag"), "(none)");
    EXPECT_EQ(LeaveThrowingAway(*t), 0);
    EXPECT_EQ(AttributeOf(file, "user.tag"), "door");
    // N brings back the bytes of start-up; the attribute must survive this step as well, though
    // the copy it restores from has none.
    EXPECT_EQ(Record(file), record);

    ASSERT_EQ(RunPlixconf(door, {"set", "AnswerArea=12"}).status, 0);
    EXPECT_EQ(AttributeOf(file, "user.tag"), "door");
    EXPECT_EQ(StatOf(file).st_uid, Door);
}

// Names from outside reach the sysop's terminal as escapes, cut short.
TEST_F(TrustE2E, MessagesQuoteNamesEscapedAndCut) {
    // Starts with an escape sequence and a lone byte above 127. The letters are added separately
    // because 'A' straight after \x9b would be read as another hex digit.
    const std::string hop = "\x1b[2J\x9b" + std::string(120, 'A');
    fs::remove(door / "CONFIG.PX");
    Link(victim, door / hop, Door);
    Link(hop, door / "CONFIG.PX", 0);
    Result r = RunPlixconf(door, {"get", "AnswerArea"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << r.err;
    // The cut is made after escaping: the first five bytes become 11 characters, so 69 of the 120
    // letters fit into 80 and three dots follow.
    const std::string shown = "\\x1b[2J\\x9b" + std::string(80 - 11, 'A') + "...";
    EXPECT_NE(r.err.find("the symbolic link " + shown + " belongs to user 4321"), std::string::npos) << r.err;

    // The lock holder's name is its own to choose.
    fs::remove(door / hop);
    fs::remove(door / "CONFIG.PX");
    WriteFileBytes(door / "CONFIG.PX", record);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Seven bytes, well within the 15 that Linux keeps of a process name, so the message must
        // show it whole, with its two control bytes escaped.
        prctl(PR_SET_NAME, "\x1b]0;T\x07!", 0, 0, 0);
        const int fd = open(door.c_str(), O_RDONLY | O_DIRECTORY);
        // The lock is taken on the folder and lasts as long as this process, which then sleeps
        // until it is killed.
        if (flock(fd, LOCK_EX) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c;
    // Waits for the byte the holder sends after locking. Without it plixconf could run first and
    // find nothing locked.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    r = RunPlixconf(door, {"set", "AnswerArea=5"});
    // The holder is ended before the results are checked, so a failed check leaves no process
    // behind.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]), close(ready[1]);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "plixconf: CONFIG.PX is being edited by process " + std::to_string(holder) +
                         " (\\x1b]0;T\\x07!); nothing written\n");
}

// The sysop's cd went through a link of the door's into a root-only folder;
// then the door swapped the link for a folder of its own. $PWD no longer
// leads here and nothing says how the folder was reached: refused.
TEST_F(TrustE2E, AFolderSwappedAfterCdIsRefusedByBothPrograms) {
    const fs::path rootOnly = scratch / "rootonly";
    fs::create_directory(rootOnly);
    ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
    Link(rootOnly, door / "node", Door);
    fs::remove(door / "node");
    fs::create_directory(door / "node");
    ASSERT_EQ(chown((door / "node").c_str(), Door, Door), 0);
    const std::string pwd = (door / "node").string();
    const std::string told = "the folder you are in, " + rootOnly.string() + ", is not the one $PWD names, " + pwd +
                             ": another account may write a folder on that path and could have swapped it since your "
                             "`cd`, so nothing here is used; `cd` to it again";

    // A command that writes is refused before its lock, and says so as a refusal, not as a lock that failed.
    const std::string refused = "plixconf: CONFIG.PX: " + told + ", or use `-C DIR`; nothing written\n";
    const std::string unread = "plixconf: cannot read CONFIG.PX: " + told + ", or use `-C DIR`\n";
    const struct {
        std::vector<std::string> args;
        const std::string& err;
    } commands[] = {{{"set", "SecurityLevel=77"}, refused}, {{"import"}, refused}, {{"get", "AnswerArea"}, unread},
                    {{"export"}, unread}};
    for (const auto& c : commands) {
        const Result r = RunPlixconf(rootOnly, c.args, "AnswerArea = 9\n", {}, pwd.c_str());
        EXPECT_EQ(r.status, 3) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_TRUE(Listing(rootOnly).empty()) << c.args[0];
    }
    TermOptions options;
    options.argv = {PLIXCFG_PATH};
    options.cwd = rootOnly;
    options.env = {{"PWD", pwd}};
    options.cols = 300;
    auto t = std::make_unique<TermSession>(options);
    EXPECT_EQ(t->WaitForExit(), 5);
    EXPECT_NE(t->FindRow("plixcfg: CONFIG.PX: " + told + ", or use `plixcfg -C DIR`"), 0) << t->ScreenText();
    EXPECT_FALSE(t->DecMode(1049).has_value());
    EXPECT_TRUE(Listing(rootOnly).empty());
    EXPECT_TRUE(Listing(door / "node").empty());

    // -C names the folder itself: no $PWD can mislead it.
    const Result dashC = RunPlixconf(door, {"-C", rootOnly.string(), "set", "AnswerArea=4"}, "", {}, pwd.c_str());
    EXPECT_EQ(dashC.status, 0) << dashC.err;
    EXPECT_EQ(Listing(rootOnly), std::vector<std::string>{"CONFIG.PX"});
}

// Where a swap would gain nothing, or nothing tells of one, the folder is used.
TEST_F(TrustE2E, AFolderChangeWithoutCdIsUsedAsItIs) {
    // A script's cwd= from one node folder of the door's into another.
    for (const char* node : {"node1", "node2"}) {
        fs::create_directory(door / node);
        ASSERT_EQ(chown((door / node).c_str(), Door, Door), 0);
    }
    const std::string node1 = (door / "node1").string();
    const Result other = RunPlixconf(door / "node2", {"set", "AnswerArea=6"}, "", {}, node1.c_str());
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(Listing(door / "node2"), std::vector<std::string>{"CONFIG.PX"});
    EXPECT_TRUE(Listing(door / "node1").empty());

    // No $PWD at all (sudo drops it): nothing can be told, so as today.
    const fs::path rootOnly = scratch / "rootonly";
    fs::create_directory(rootOnly);
    ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
    const Result none = RunPlixconf(rootOnly, {"set", "AnswerArea=7"}, "", {}, "");
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(RunPlixconf(rootOnly, {"get", "AnswerArea"}, "", {}, "").out, "7\n");
}

// A hard link in a folder another account may write is used only where
// every such account could have made it under protected_hardlinks. The
// links are made here as root, which the kernel allows whatever its setting.
TEST_F(TrustE2E, AHardLinkIsUsedOnlyWhereTheFoldersWritersCouldHaveMadeIt) {
    struct Row {
        const char* what;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
        bool symbolic;  // a hard link to a root-owned symbolic link to the file
        bool used;
    } rows[] = {
        {"a root file in the door's folder", Door, Door, 0755, 0, 0640, false, false},
        {"a root-owned symbolic link in the door's folder", Door, Door, 0755, 0, 0600, true, false},
        {"a root file in a root folder a group may write", 0, Door, 0775, 0, 0644, false, false},
        {"the door's file in a root folder others may write", 0, 0, 0757, Door, 0644, false, false},
        {"a setuid root file open to all in the door's folder", Door, Door, 0755, 0, 04666, false, false},
        {"the door's own file in the door's folder", Door, Door, 0755, Door, 0644, false, true},
        {"a root file open to all in the door's folder", Door, Door, 0755, 0, 0666, false, true},
        {"root's file in root's own folder", 0, 0, 0755, 0, 0600, false, true},
    };
    const fs::path text = scratch / "in.toml";
    WriteFileBytes(text, "AnswerArea = 9\n");
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = scratch / ("row" + std::to_string(++n));
        const fs::path target = vault / ("target" + std::to_string(n));
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), row.folderOwner, row.folderGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), row.folderMode), 0);
        WriteFileBytes(target, record);
        ASSERT_EQ(chown(target.c_str(), row.fileOwner, row.fileOwner), 0);
        ASSERT_EQ(chmod(target.c_str(), row.fileMode), 0);
        fs::path linked = target;
        if (row.symbolic) {
            linked = vault / ("rootlink" + std::to_string(n));
            Link(target, linked, 0);
        }
        ASSERT_EQ(link(linked.c_str(), (folder / "CONFIG.PX").c_str()), 0);  // the link itself, never followed
        const struct stat was = StatOf(target);

        if (row.used) {
            const Result r = RunPlixconf(folder, {"get", "AnswerArea"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "1\n");
            continue;
        }
        for (const auto& args : {std::vector<std::string>{"get", "AnswerArea"}, {"export"}, {"check"},
                                 {"set", "AnswerArea=9"}, {"import", text.string()}}) {
            const Result r = RunPlixconf(folder, args);
            EXPECT_EQ(r.status, 3) << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find(std::string(row.symbolic ? "the symbolic link" : "the file") +
                                 " CONFIG.PX belongs to " + (row.symbolic || row.fileOwner == 0 ? "root" : "user 4321") +
                                 " and has 2 names, in a folder another account may write, so it is not used: that "
                                 "account could have linked it there; fs.protected_hardlinks=1 keeps such links from "
                                 "being made"),
                      std::string::npos)
                << args[0] << ": " << r.err;
            EXPECT_EQ(r.out, "") << args[0];
        }
        const struct stat now = StatOf(target);
        EXPECT_EQ(Record(target), record);
        EXPECT_EQ(now.st_size, was.st_size);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"CONFIG.PX"});
        if (n == 1) {
            auto t = StartWide(folder);
            EXPECT_EQ(t->WaitForExit(), 5);
            EXPECT_NE(t->FindRow("plixcfg: CONFIG.PX: the file CONFIG.PX belongs to root and has 2 names"), 0)
                << t->ScreenText();
            EXPECT_EQ(Record(target), record);
        }
    }
}

// Something other than a file in CONFIG.PX's place is named as what it is.
TEST_F(TrustE2E, AFifoDeviceOrFolderInPlaceOfTheFileIsNamed) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a device", [](const fs::path& at) { ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(door / "CONFIG.PX");
        c.make(door / "CONFIG.PX");
        const std::string told = std::string("CONFIG.PX is ") + c.what + ", not a file";
        for (const auto& args : {std::vector<std::string>{"get", "AnswerArea"}, {"set", "AnswerArea=9"}}) {
            const Result r = RunPlixconf(door, args);
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_NE(r.err.find(": " + told), std::string::npos) << r.err;
        }
        auto t = StartWide(door);
        EXPECT_EQ(t->WaitForExit(), 5);
        EXPECT_NE(t->FindRow("plixcfg: " + told), 0) << t->ScreenText();
        EXPECT_EQ(Listing(door), std::vector<std::string>{"CONFIG.PX"});
        fs::remove(door / "CONFIG.PX");
    }
}
