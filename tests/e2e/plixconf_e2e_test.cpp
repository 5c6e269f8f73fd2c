// The built plixconf against files in scratch folders: what it prints, its
// exit status and the files it leaves.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_session.h"
#include "folder_setup.h"
#include "run_program.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// A shell command line with $P for plixconf: pipes and process substitutions as a sysop writes them.
Result RunBash(const fs::path& cwd, const std::string& script, const std::string& input = "") {
    // PLIXCONF_PATH is a string literal joined in at compile time, and $P is expanded unquoted in
    // the scripts, so the path must hold no blanks. Bash is named outright because process
    // substitution, <(...), is not part of plain sh.
    return Run(cwd, "/bin/bash", {"-c", "P=" PLIXCONF_PATH "; " + script}, input);
}

// Collects bare names, without descending into subfolders. A set makes two snapshots comparable
// whatever order the file system lists them in.
std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// GoogleTest builds a new fixture object for each test, so each one begins with an empty scratch
// folder and no record.
class Plixconf : public ::testing::Test {
protected:
    ScratchDir dir;
    // Gives the path alone; the file exists once a command has created it. The upper-case spelling
    // matters on a file system that tells case apart.
    fs::path Config() const { return dir / "CONFIG.PX"; }
};

}  // namespace

TEST_F(Plixconf, ANewRecordIsTheOnePlixcfgCreates) {
    ScratchDir other;
    const std::string plixcfgDefault = DefaultRecordIn(other.path());
    // Checked before the comparison, so that two empty or cut-off records cannot pass as equal.
    ASSERT_EQ(plixcfgDefault.size(), RecordSize);

    // An empty text sets no key, so the record written consists of plixconf's defaults alone and
    // can be compared byte for byte with plixcfg's.
    const Result r = RunPlixconf(dir.path(), {"import", "-"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Record(Config()), plixcfgDefault);
    EXPECT_EQ(fs::status(Config()).permissions(), fs::status(other / "CONFIG.PX").permissions());
}

TEST_F(Plixconf, ExportEditImportThroughStandardInputAndDashC) {
    // The second key is given in lower case on purpose: the export below must show it in its
    // proper spelling. The dot in the value lies outside ASCII and has to survive the way into the
    // record and back out as UTF-8.
    ASSERT_EQ(RunPlixconf(dir.path(), {"set", "AnswerArea=33", "originline=Our BBS \u00B7 Node 1"}).status, 0);
    const Result exported = RunPlixconf(dir.path(), {"export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("AnswerArea = 33\n"), std::string::npos);
    EXPECT_NE(exported.out.find("OriginLine = \"Our BBS \u00B7 Node 1\"\n"), std::string::npos);

    // A second node provisioned from the first one's text, from another folder.
    ScratchDir node2, caller;
    WriteFileBytes(caller / "door.toml", exported.out);
    // The operand is found from the caller's folder although -C names another one for the record.
    // Were it looked up after the change of folder, door.toml would be missing there.
    const Result imported = RunPlixconf(caller.path(), {"-C", node2.path().string(), "import", "door.toml"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(Record(node2 / "CONFIG.PX"), Record(Config()));
    EXPECT_FALSE(fs::exists(node2 / "door.toml"));

    // The same text on standard input changes nothing: the file is not rewritten.
    const auto before = fs::last_write_time(Config());
    EXPECT_EQ(RunPlixconf(dir.path(), {"import"}, exported.out).status, 0);
    // Importing equal values has to leave the modification time alone, which content alone could
    // not show.
    EXPECT_EQ(fs::last_write_time(Config()), before);

    const Result got = RunPlixconf(caller.path(), {"-C", node2.path().string(), "get", "answerarea", "OriginLine", "Question.1.Text"});
    EXPECT_EQ(got.status, 0);
    // Values come one to a line in the order asked for, without quotes, and the blanks inside the
    // question text are kept.
    EXPECT_EQ(got.out, "33\nOur BBS \u00B7 Node 1\nWhat is your Name             :\n");
}

TEST_F(Plixconf, RefusedTextsWriteNothing) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const std::string before = Record(Config());
    const auto entries = Entries(dir.path());
    struct Case { std::string text, message; } cases[] = {
        {"AnswerArea = 2\nOriginLine = \"unclosed\n", "t.toml:2:"},
        {"AnswerArea = 2\nNodeNumber = 4\n", "t.toml:2: NodeNumber: unknown key"},
        {"SecurityLevel = true\n", "SecurityLevel: a boolean given"},
        {"SecurityLevel = \"64001\"\nAnswerArea = 2\n", "SecurityLevel: \"64001\" is refused"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir / "t.toml", c.text);
        const Result r = RunPlixconf(dir.path(), {"import", "t.toml"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_EQ(Record(Config()), before);
        fs::remove(dir / "t.toml");
        EXPECT_EQ(Entries(dir.path()), entries);
    }
    const Result unknown = RunPlixconf(dir.path(), {"set", "Colour=3"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("Colour: unknown key"), std::string::npos);
    // Each refusal of set on its line, and "nothing written" on a line of its own.
    struct Refusal { std::vector<std::string> args; std::string err; } refusals[] = {
        {{"set", "AnwserArea=3"}, "plixconf: AnwserArea: unknown key; did you mean AnswerArea?\n"},
        {{"set", "AnswerArea=3", "AnswerArea"}, "plixconf: \"AnswerArea\" is not KEY=VALUE\n"},
        {{"set", "AnswerArea=3", "answerarea=4"}, "plixconf: AnswerArea is given twice\n"},
        {{"set", "question.2.text=Hi", "Question.2.Text=Ho"}, "plixconf: Question.2.Text is given twice\n"},
    };
    for (const auto& c : refusals) {
        const Result r = RunPlixconf(dir.path(), c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err + "plixconf: nothing written\n");
    }
    EXPECT_EQ(RunPlixconf(dir.path(), {"set", "FlagSet=E", "AnswerArea=9"}).status, 2);
    EXPECT_EQ(RunPlixconf(dir.path(), {"get", "Question.11.Text"}).status, 2);
    EXPECT_EQ(Record(Config()), before);
}

TEST_F(Plixconf, UsageAndItsStatuses) {
    EXPECT_EQ(RunPlixconf(dir.path(), {}).status, 2);
    EXPECT_EQ(RunPlixconf(dir.path(), {"frobnicate"}).status, 2);
    EXPECT_EQ(RunPlixconf(dir.path(), {"diff", "only-one"}).status, 2);
    const Result help = RunPlixconf(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"export", "import", "get", "set", "check", "diff", "-C", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // The exit statuses are one paragraph, filled to 80 columns: only its last line is short.
    std::istringstream statuses(help.out.substr(help.out.find("Exit status")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(statuses, line) && !line.empty();) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_GE(lines[i].size(), 64u) << lines[i];
        }
    }
    const Result version = RunPlixconf(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("plixconf ", 0), 0u);
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST_F(Plixconf, FilesThatCannotBeReadOrAreNoRecord) {
    const Result missing = RunPlixconf(dir.path(), {"export"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("CONFIG.PX"), std::string::npos);
    EXPECT_TRUE(Entries(dir.path()).empty());  // export and get need the record and create none

    const std::string shortRecord(RecordSize - 1, 'x');
    WriteFileBytes(dir / "config.px", shortRecord);  // found without regard to case
    for (auto args : {std::vector<std::string>{"export"}, {"set", "AnswerArea=3"}, {"check"}, {"import", "-n"}}) {
        const Result r = RunPlixconf(dir.path(), args);
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_NE(r.err.find("not a record: 4651 bytes"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Record(dir / "config.px"), shortRecord);
    EXPECT_FALSE(fs::exists(Config()));
    EXPECT_EQ(RunPlixconf(dir.path(), {"import", "nowhere.toml"}).status, 3);
    EXPECT_EQ(RunPlixconf(dir.path(), {"import", "--dry-run", "nowhere.toml"}).status, 3);
    EXPECT_EQ(RunPlixconf(dir.path(), {"-C", "no-such-folder", "export"}).status, 3);
}

TEST_F(Plixconf, CheckAndDiffReportWithStatusOne) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const std::string good = Record(Config());
    EXPECT_EQ(RunPlixconf(dir.path(), {"check"}).status, 0);

    std::string bad = good;
    // AnswerArea is a 16-bit number with its low byte first. The default is 1, so the high byte is
    // 0 and this one byte makes the value 201, one above the allowed 200. The cast is needed
    // because 201 does not fit a signed char.
    bad[3614] = static_cast<char>(201);  // AnswerArea
    WriteFileBytes(dir / "bad.px", bad);
    const Result check = RunPlixconf(dir.path(), {"check", "bad.px"});
    EXPECT_EQ(check.status, 1);
    // The findings are the command's result, so they are expected on standard output and not among
    // the error messages.
    EXPECT_EQ(check.out, "AnswerArea: 201 (out of range); allowed: a whole number from 1 to 200\n");

    const Result diff = RunPlixconf(dir.path(), {"diff", "CONFIG.PX", "bad.px"});
    EXPECT_EQ(diff.status, 1);
    // diff shows the value as it stands, even out of range; judging it is left to check. The first
    // operand is the left side of the arrow.
    EXPECT_EQ(diff.out, "AnswerArea: 1 -> 201\n");
    EXPECT_EQ(RunPlixconf(dir.path(), {"diff", "CONFIG.PX", "CONFIG.PX"}).status, 0);
}

// While plixcfg edits the folder, plixconf writes nothing and names it.
TEST_F(Plixconf, AWriteWhilePlixcfgRunsEndsWithStatusFour) {
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t)) << t->ScreenText();
    // No import came first: plixcfg itself has created the record by the time its menu is up.
    const std::string before = Record(Config());

    const Result r = RunPlixconf(dir.path(), {"set", "AnswerArea=5"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("process " + std::to_string(t->pid())), std::string::npos) << r.err;
    EXPECT_EQ(Record(Config()), before);
    EXPECT_EQ(RunPlixconf(dir.path(), {"get", "AnswerArea"}).out, "1\n");  // reading needs no lock

    // Once plixcfg has ended, the same command that was turned away has to succeed, so the refusal
    // hung on the running process and not on something left in the folder.
    EXPECT_EQ(LeaveKeeping(*t), 0);
    EXPECT_EQ(RunPlixconf(dir.path(), {"set", "AnswerArea=5"}).status, 0);
    EXPECT_EQ(Int16At(Record(Config()), 3614), 5);
    // Looks for leftovers of both the refused write and the successful one.
    for (const auto& name : Entries(dir.path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The door's folder as the sysop set it up stays so: owner, group, mode and
// every link of CONFIG.PX, nothing of plixconf's own, Config.Bak untouched.
TEST_F(Plixconf, SetAndImportKeepTheFileAsItWasSetUp) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of the door's user needs root";
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    ASSERT_EQ(chown(Config().c_str(), Door, Door), 0);
    ASSERT_EQ(chmod(Config().c_str(), 0640), 0);
    // The name differs from CONFIG.PX in more than case, and its content is no record, so any
    // write to it would show.
    WriteFileBytes(dir / "Config.Bak", "the sysop's own copy");
    const struct stat bak = StatOf(dir / "Config.Bak");
    struct Run {
        std::vector<std::string> args;
        std::string input;
        int area;
    } runs[] = {{{"set", "AnswerArea=12"}, "", 12}, {{"import"}, "AnswerArea = 13\n", 13}};
    // The second round works on the file the first one left, so owner, group and mode have to
    // survive two writes in a row. The commands run as root here: a plain new file put in place of
    // the old one would belong to root and fail the checks below.
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args[0]);
        const Result r = RunPlixconf(dir.path(), run.args, run.input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Int16At(Record(Config()), 3614), run.area);
        const struct stat st = StatOf(Config());
        EXPECT_EQ(st.st_uid, Door);
        EXPECT_EQ(st.st_gid, Door);
        // The mask drops the file type bits from st_mode and keeps the permission, set-id and
        // sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"CONFIG.PX", "Config.Bak"}));
    }
    EXPECT_EQ(Record(dir / "Config.Bak"), "the sysop's own copy");
    // Equal content would not reveal a copy that was rewritten or replaced with the same bytes, so
    // the time down to the nanosecond and the inode are compared as well.
    EXPECT_EQ(StatOf(dir / "Config.Bak").st_mtim.tv_sec, bak.st_mtim.tv_sec);
    EXPECT_EQ(StatOf(dir / "Config.Bak").st_mtim.tv_nsec, bak.st_mtim.tv_nsec);
    EXPECT_EQ(StatOf(dir / "Config.Bak").st_ino, bak.st_ino);
}

TEST_F(Plixconf, EveryNameOfAHardLinkedFileShowsTheChange) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    fs::create_hard_link(Config(), dir / "door.px");
    // Both names lead to this inode. Writing a new file and renaming it over CONFIG.PX would leave
    // door.px with the old content, the inode changed and the link count at 1.
    const ino_t inode = StatOf(Config()).st_ino;
    for (const auto& args : {std::vector<std::string>{"set", "AnswerArea=21"}, {"import", "-"}}) {
        SCOPED_TRACE(args[0]);
        // The text is handed over in both rounds, but set takes its value from its argument;
        // import reads the text, so the area goes to 21 and then 22.
        const Result r = RunPlixconf(dir.path(), args, "AnswerArea = 22\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Record(dir / "door.px"), Record(Config()));
        EXPECT_EQ(StatOf(Config()).st_ino, inode);
        EXPECT_EQ(StatOf(Config()).st_nlink, 2u);
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"CONFIG.PX", "door.px"}));
    }
    EXPECT_EQ(Int16At(Record(dir / "door.px"), 3614), 22);
}

// A folder the sysop may not write in, with CONFIG.PX the sysop's to write:
// the file is rewritten in place; a missing one cannot be made.
TEST_F(Plixconf, AFolderTheSysopMayNotWriteInIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "running as the door's user needs root";
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // root's, not the door's to write in
    ASSERT_EQ(chown(Config().c_str(), Door, Door), 0);
    const ino_t inode = StatOf(Config()).st_ino;
    for (const auto& args : {std::vector<std::string>{"set", "AnswerArea=34"}, {"import"}}) {
        SCOPED_TRACE(args[0]);
        // The last argument runs plixconf as the door's user, who may write the file but cannot
        // create a temporary one beside it. The same inode afterwards shows that the file was
        // written in place.
        const Result r = RunPlixconf(dir.path(), args, "AnswerArea = 35\n", Door);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(StatOf(Config()).st_ino, inode);
        EXPECT_EQ(StatOf(Config()).st_uid, Door);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"CONFIG.PX"});
    }
    EXPECT_EQ(Int16At(Record(Config()), 3614), 35);

    // Removed by root, since the door's user has no right to delete here either. With no file left
    // to rewrite, set would have to create one, and that has to fail with status 3.
    fs::remove(Config());
    const Result r = RunPlixconf(dir.path(), {"set", "AnswerArea=3"}, "", Door);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot write CONFIG.PX: access denied; nothing written"), std::string::npos) << r.err;
    EXPECT_TRUE(Entries(dir.path()).empty());
}

// Node folders sharing one file through links meet at one lock: plixconf in
// one folder is turned away while plixcfg edits through the other.
TEST_F(Plixconf, AWriteThroughAnotherNodeFolderWhilePlixcfgEditsEndsWithStatusFour) {
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard links" : "symbolic links");
        ScratchDir top;
        for (const char* sub : {"shared", "node1", "node2"}) fs::create_directories(top / sub);
        ASSERT_EQ(RunPlixconf(top / "shared", {"import"}, "").status, 0);
        // Three names now lead to one record. The symbolic link's target is relative to the folder
        // the link lies in, so ../shared is right for both nodes.
        for (const char* node : {"node1", "node2"}) {
            if (hard) fs::create_hard_link(top / "shared/CONFIG.PX", top / node / "CONFIG.PX");
            else fs::create_symlink("../shared/CONFIG.PX", top / node / "CONFIG.PX");
        }
        const std::string before = Record(top / "shared/CONFIG.PX");
        // plixcfg goes in through node1 and plixconf through node2, so a lock tied to the folder
        // or the path would not make them meet.
        auto t = StartPlixcfg(top / "node1");
        ASSERT_TRUE(AtMainMenu(*t)) << t->ScreenText();
        // Listed once plixcfg is running, so whatever differs later comes from the refused
        // commands, such as a temporary or lock file.
        const std::vector<std::string> node2Before = Listing(top / "node2");
        for (const auto& args : {std::vector<std::string>{"set", "AnswerArea=5"}, {"import"}}) {
            const Result r = RunPlixconf(top / "node2", args, "AnswerArea = 6\n");
            EXPECT_EQ(r.status, 4) << args[0];
            EXPECT_NE(r.err.find("CONFIG.PX is being edited by process " + std::to_string(t->pid()) + " (plixcfg); nothing written"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(Record(top / "shared/CONFIG.PX"), before);
        EXPECT_EQ(Listing(top / "node2"), node2Before);
        EXPECT_EQ(LeaveKeeping(*t), 0);
        EXPECT_EQ(RunPlixconf(top / "node2", {"set", "AnswerArea=5"}).status, 0);
        // Read through the shared folder: had the write replaced node2's link with a file of its
        // own, the old value would still be here.
        EXPECT_EQ(Int16At(Record(top / "shared/CONFIG.PX"), 3614), 5);
        EXPECT_EQ(Listing(top / "shared"), std::vector<std::string>{"CONFIG.PX"});
    }
}

// A link someone untrusted planted is followed by no command; one that root
// placed leads to the shared file, and stays a link.
TEST_F(Plixconf, ALinkNobodyTrustedPlacedIsRefusedWithStatusThree) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    fs::rename(Config(), dir / "real.px");
    const std::string record = Record(dir / "real.px");
    fs::create_symlink("real.px", Config());
    ASSERT_EQ(lchown(Config().c_str(), Door, Door), 0);
    for (const auto& args : {std::vector<std::string>{"set", "AnswerArea=5"}, {"import"}, {"export"},
                             {"get", "AnswerArea"}, {"check"}, {"import", "--dry-run"}}) {
        const Result r = RunPlixconf(dir.path(), args, "AnswerArea = 6\n");
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_NE(r.err.find("the symbolic link CONFIG.PX belongs to user 4321, not to root or you, so it is not followed"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "") << args[0];
    }
    EXPECT_EQ(Record(dir / "real.px"), record);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"CONFIG.PX", "real.px"}));

    ASSERT_EQ(lchown(Config().c_str(), 0, 0), 0);
    const Result r = RunPlixconf(dir.path(), {"set", "AnswerArea=7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Int16At(Record(dir / "real.px"), 3614), 7);
    EXPECT_TRUE(fs::is_symlink(Config()));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"CONFIG.PX", "real.px"}));
}

// A text given where a record is expected is named as such, whatever its
// size; no record reads as one (it always holds bytes 0 or 1).
TEST_F(Plixconf, ATextWhereARecordBelongsIsRefused) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const Result exported = RunPlixconf(dir.path(), {"export"});
    ASSERT_EQ(exported.status, 0);
    WriteFileBytes(dir / "plix.toml", exported.out);
    WriteFileBytes(dir / "small.toml", "\n  # a note\nAnswerArea = 3\n");
    WriteFileBytes(dir / "key.toml", std::string(5000, ' ') + "Question . \"x\"= 1\n");
    for (const char* name : {"plix.toml", "small.toml", "key.toml"}) {
        const std::string refusal = std::string("plixconf: ") + name + " looks like TOML text, not a record: ";
        // export points at what stores the text, check at what judges it without touching CONFIG.PX.
        for (auto [command, way] : {std::pair{"export", std::string("`plixconf import ") + name + "` stores it\n"},
                                    std::pair{"check", std::string("`plixconf import --dry-run ") + name +
                                                           "` judges it, writing nothing\n"}}) {
            const Result r = RunPlixconf(dir.path(), {command, name});
            EXPECT_EQ(r.status, 3) << command << " " << name;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err, refusal + way) << command;
        }
    }
    // Through standard input the way out names the operand as typed.
    const Result piped = RunPlixconf(dir.path(), {"export", "-"}, exported.out);
    EXPECT_EQ(piped.status, 3);
    EXPECT_EQ(piped.err, "plixconf: standard input looks like TOML text, not a record: `plixconf import -` stores it\n");
    // The folder's own CONFIG.PX holding the text is refused the same way, and nothing is written.
    fs::copy_file(Config(), dir / "record.px");
    WriteFileBytes(Config(), exported.out);
    for (auto args : {std::vector<std::string>{"export"}, {"set", "AnswerArea=4"}}) {
        const Result r = RunPlixconf(dir.path(), args);
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_NE(r.err.find("CONFIG.PX looks like TOML text, not a record"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Record(Config()), exported.out);
    fs::remove(Config());
    fs::rename(dir / "record.px", Config());
    // ... and a record given to import, the other way round.
    const Result backwards = RunPlixconf(dir.path(), {"import", "CONFIG.PX"});
    EXPECT_EQ(backwards.status, 2);
    EXPECT_EQ(backwards.err, "plixconf: CONFIG.PX looks like a record, not TOML text: `plixconf export CONFIG.PX` "
                             "shows it as text; nothing written\n");
    // Text that is no TOML is still a short file, and a record is a record.
    WriteFileBytes(dir / "notes.txt", "just some words\n");
    EXPECT_NE(RunPlixconf(dir.path(), {"check", "notes.txt"}).err.find("is not a record: 16 bytes"), std::string::npos);
    EXPECT_EQ(RunPlixconf(dir.path(), {"check", "CONFIG.PX"}).status, 0);    // A text with a slip in its first line, as long as a record, is still no record: diff says
    // where the slip is, not what its letters would mean as a record.
    WriteFileBytes(dir / "slip.toml", "SecurityLevel 55\n" + exported.out);
    const Result slipDiff = RunPlixconf(dir.path(), {"diff", "CONFIG.PX", "slip.toml"});
    EXPECT_EQ(slipDiff.status, 2) << slipDiff.out;
    EXPECT_EQ(slipDiff.out, "");
    EXPECT_NE(slipDiff.err.find("slip.toml:1:"), std::string::npos) << slipDiff.err;
    const Result slipCheck = RunPlixconf(dir.path(), {"check", "slip.toml"});
    EXPECT_EQ(slipCheck.status, 3);
    EXPECT_EQ(slipCheck.err, "plixconf: slip.toml looks like TOML text, not a record: "
                             "`plixconf import --dry-run slip.toml` judges it, writing nothing\n");
}

// Every operand that is read may be a pipe, a process substitution or -.
TEST_F(Plixconf, OperandsThroughPipesAndStandardInput) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const std::string record = Record(Config());
    std::string changed = record;
    changed[3614] = 7;  // AnswerArea
    WriteFileBytes(dir / "new.px", changed);

    // Bash hands the first operand over as a path to a pipe, and - reads new.px. Two different
    // sources also fix the direction: 1 from the pipe, 7 from standard input.
    const Result diff = RunBash(dir.path(), "$P diff <(cat CONFIG.PX) - < new.px");
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_EQ(diff.out, "AnswerArea: 1 -> 7\n");
    // A pipeline ends with the status of its last command, here check, and && lets the second
    // check run if the first gave 0. A status of 0 therefore covers both.
    const Result check = RunBash(dir.path(), "cat new.px | $P check /dev/stdin && $P check - < new.px");
    EXPECT_EQ(check.status, 0) << check.err;
    // The first half prints the matching line, the second prints how many lines match exactly,
    // hence the 1 after it.
    const Result exported = RunBash(dir.path(), "$P export <(cat new.px) | grep '^AnswerArea'; $P export - < new.px | grep -c '^AnswerArea = 7$'");
    EXPECT_EQ(exported.out, "AnswerArea = 7\n1\n") << exported.err;
    // The plus sign is valid in a TOML integer and is not kept: get prints the number as 12.
    const Result imported = RunBash(dir.path(), "$P import <(echo 'AnswerArea = +12') && $P get AnswerArea");
    EXPECT_EQ(imported.out, "12\n") << imported.err;
    // Standard input is read once.
    const Result twice = RunPlixconf(dir.path(), {"diff", "-", "-"}, record);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "plixconf: standard input (-) can be given once\n");
    // The folder's own CONFIG.PX stays a plain file only.
    fs::remove(Config());
    // Opening a pipe that nobody writes to normally blocks, so export has to refuse it by its type
    // rather than wait for data.
    ASSERT_EQ(mkfifo(Config().c_str(), 0600), 0);
    const Result fifo = RunPlixconf(dir.path(), {"export"});
    EXPECT_EQ(fifo.status, 3);
    EXPECT_NE(fifo.err.find("CONFIG.PX"), std::string::npos) << fifo.err;
}

TEST_F(Plixconf, MistakesAreNamed) {
    const Result bogus = RunPlixconf(dir.path(), {"bogus"});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.err.rfind("plixconf: bogus: unknown command", 0), 0u) << bogus.err;
    const Result both = RunPlixconf(dir.path(), {"diff", "nope1", "nope2"});
    EXPECT_EQ(both.status, 3);
    EXPECT_EQ(both.err, "plixconf: cannot read nope1: No such file or directory\n"
                        "plixconf: cannot read nope2: No such file or directory\n");
    const Result missing = RunPlixconf(dir.path(), {"-C", "/missing", "set", "AnswerArea=2"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err, "plixconf: cannot enter /missing: no such folder; nothing written\n");
    const Result missingRead = RunPlixconf(dir.path(), {"-C", "/missing", "get", "AnswerArea"});
    EXPECT_EQ(missingRead.status, 3);
    EXPECT_EQ(missingRead.err, "plixconf: cannot enter /missing: no such folder\n");
    const Result file = RunPlixconf(dir.path(), {"-C", "/etc/passwd", "get", "AnswerArea"});
    EXPECT_EQ(file.status, 3);
    EXPECT_EQ(file.err, "plixconf: cannot enter /etc/passwd: not a folder\n");
    EXPECT_EQ(RunPlixconf(dir.path(), {"set", "Question.01.Text=Hi"}).status, 2);
    const Result plus = RunPlixconf(dir.path(), {"set", "AnswerArea=+12", "ForeColour=+3"});
    EXPECT_EQ(plus.status, 0) << plus.err;
    EXPECT_EQ(RunPlixconf(dir.path(), {"get", "AnswerArea", "ForeColour"}).out, "12\n3\n");
    // Names and values from outside are quoted with escapes and cut, never sent to the terminal.
    const std::string name = "t\x1b]0;x\x07.toml";
    WriteFileBytes(dir / name, "Colour = 1\n");
    const Result named = RunPlixconf(dir.path(), {"import", name});
    EXPECT_EQ(named.err.rfind("plixconf: t\\x1b]0;x\\x07.toml:1: Colour: unknown key", 0), 0u) << named.err;
    const Result exported = RunPlixconf(dir.path(), {"export", name});
    EXPECT_EQ(exported.err, "plixconf: t\\x1b]0;x\\x07.toml looks like TOML text, not a record: "
                            "`plixconf import t\\x1b]0;x\\x07.toml` stores it\n");
    const Result longValue = RunPlixconf(dir.path(), {"set", "OriginLine=" + std::string(300, 'o')});
    EXPECT_NE(longValue.err.find("\"" + std::string(79, 'o') + "...\" is refused"), std::string::npos) << longValue.err;
    EXPECT_LT(longValue.err.size(), 300u);
    const Result word = RunPlixconf(dir.path(), {"set", "AnswerArea=x"});
    EXPECT_EQ(word.err, "plixconf: AnswerArea: \"x\" is not a whole number; allowed 1..200\nplixconf: nothing written\n");
}

// Texts the TOML library would recurse on or read for long never reach it.
TEST_F(Plixconf, DeepKeysAndHugeTextsAreRefusedFirst) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const std::string before = Record(Config());
    std::string deep;
    // 200000 times two bytes is about 400 kB, well under the limit of 1 MiB, so the refusal has to
    // come from the depth of the key and not from the size.
    for (int i = 0; i < 200000; ++i) deep += "a.";
    deep += "b = 1\n";
    const Result r = RunPlixconf(dir.path(), {"import"}, deep);
    EXPECT_EQ(r.status, 2);
    // In "a.a.a." the three allowed parts stand in columns 1, 3 and 5, so column 6 is the dot that
    // would begin a fourth. The longest keys used here, such as Question.1.Text, have three. The
    // cut keeps a failure from printing a huge message.
    EXPECT_NE(r.err.find("(stdin):1:6: a key of more than 3 parts"), std::string::npos) << r.err.substr(0, 200);
    // The text is one valid comment line of 2 + 1048576 + 1 bytes, three over 1 MiB, so its size
    // is the sole reason to refuse it.
    const std::string huge = "# " + std::string(1 << 20, 'x') + "\n";
    const Result big = RunPlixconf(dir.path(), {"import"}, huge);
    EXPECT_EQ(big.status, 2);
    EXPECT_NE(big.err.find("a text of more than 1 MiB"), std::string::npos) << big.err;
    EXPECT_EQ(Record(Config()), before);
}

// The plan of an import: the keys it would change, as diff prints them, and
// a status that says whether anything would change; CONFIG.PX untouched and
// no lock taken, so an editor holding the folder does not stop it.
TEST_F(Plixconf, ADryRunPrintsThePlanAndWritesNothing) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const std::string unchanged = RunPlixconf(dir.path(), {"export"}).out;
    // A text holding every key, each with a value other than the default.
    ScratchDir other;
    std::vector<std::string> every = {"set", "NewUserScreen=WELCOME.ANS", "RAConfigPath=D:\\RA\\",
                                      "AnswerPath=D:\\LOGS\\", "OriginLine=Our BBS", "AnswerArea=12", "NewUserArea=3",
                                      "FlagSet=B", "FlagNumber=4", "AllowCancel=yes", "SecurityLevel=20",
                                      "BackColour=2", "ForeColour=14", "AnswerColour=12", "HighBackColour=3",
                                      "HighForeColour=15"};
    for (int q = 1; q <= 10; ++q)
        for (const std::string& kv : {"Text=Question " + std::to_string(q) + "?", std::string("AnswerLength=20"),
                                      std::string("AllowBlank=") + (Int16At(Record(Config()), 2560 + q - 1) & 1 ? "no" : "yes")})
            every.push_back("Question." + std::to_string(q) + "." + kv);
    ASSERT_EQ(RunPlixconf(other.path(), every).status, 0);
    const std::string everyKey = RunPlixconf(other.path(), {"export"}).out;

    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t)) << t->ScreenText();
    const std::string before = Record(Config());
    const auto entries = Entries(dir.path());
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "AnswerArea = 12\n").status, 4);  // the lock is held

    struct Case { std::string text, out, err; int status; } cases[] = {
        {unchanged, "", "", 0},
        {"AnswerArea = 12\n", "AnswerArea: 1 -> 12\n", "", 1},
        {"AllowCancel = true\nAnswerArea = 500\n", "", "plixconf: t.toml:2: AnswerArea: 500 is refused", 2},
        {everyKey, "", "", 1},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir / "t.toml", c.text);
        for (const char* option : {"-n", "--dry-run"}) {
            const Result r = RunPlixconf(dir.path(), {"import", option, "t.toml"});
            EXPECT_EQ(r.status, c.status) << c.text << r.err;
            if (&c == &cases[3]) {
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 45) << r.out;  // every key of the record
                EXPECT_NE(r.out.find("\nSecurityLevel: \"10\" -> \"20\"\n"), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("\nQuestion.10.AnswerLength: "), std::string::npos) << r.out;
            } else {
                EXPECT_EQ(r.out, c.out) << c.text;
            }
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
            EXPECT_EQ(c.err.empty(), r.err.empty()) << r.err;
            EXPECT_EQ(Record(Config()), before);
        }
        fs::remove(dir / "t.toml");
        EXPECT_EQ(Entries(dir.path()), entries);
    }
    EXPECT_EQ(LeaveKeeping(*t), 0);

    // Without CONFIG.PX the plan is against the defaults, and a file would be made.
    ScratchDir empty;
    const Result fresh = RunPlixconf(empty.path(), {"import", "-n", "-"}, "AnswerArea = 12\n");
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.out, "AnswerArea: 1 -> 12\n");
    EXPECT_EQ(fresh.err, "plixconf: CONFIG.PX does not exist: import would create it\n");
    EXPECT_EQ(RunPlixconf(empty.path(), {"import", "-n"}, "").status, 1);
    EXPECT_TRUE(Entries(empty.path()).empty());
}

// diff reads a text as import would: on the new side onto the old record
// (keys left out keep their values), on the old side onto the defaults.
TEST_F(Plixconf, DiffTakesATextOnEitherSide) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"set", "AnswerArea=5"}).status, 0);
    WriteFileBytes(dir / "t.toml", "OriginLine = \"Node 2\"\n");
    const std::string origin = "OriginLine: \"Plix User v1.0 \u00B7 User Questionnaire\" -> \"Node 2\"\n";
    struct Case { std::vector<std::string> args; std::string out; int status; } cases[] = {
        {{"diff", "CONFIG.PX", "t.toml"}, origin, 1},
        {{"diff", "t.toml", "CONFIG.PX"}, "OriginLine: \"Node 2\" -> \"Plix User v1.0 \u00B7 User Questionnaire\"\nAnswerArea: 1 -> 5\n", 1},
        {{"diff", "t.toml", "t.toml"}, "", 0},
        {{"diff", "t.toml", "-"}, "AnswerArea: 1 -> 7\n", 1},
    };
    for (const auto& c : cases) {
        const Result r = RunPlixconf(dir.path(), c.args, "AnswerArea = 7\n");
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
    }
    // A refused text is named as import names it, with import's status.
    const Result refused = RunPlixconf(dir.path(), {"diff", "CONFIG.PX", "-"}, "AnswerArea = 0\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("plixconf: (stdin):1: AnswerArea: 0 is refused", 0), 0u) << refused.err;
}

TEST_F(Plixconf, GetNamesEveryUnknownKey) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"import"}, "").status, 0);
    const Result r = RunPlixconf(dir.path(), {"get", "AnwserArea", "AnswerArea", "Question.2.Txet"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plixconf: AnwserArea: unknown key; did you mean AnswerArea?\n"
                     "plixconf: Question.2.Txet: unknown key; did you mean Question.2.Text?\n");
}

// The file size limit meets the save's own write: reported, the old file
// whole, no temporary left, never ended by SIGXFSZ part-way.
TEST_F(Plixconf, ASaveOverTheFileSizeLimitIsReportedAndLeavesNothing) {
    ASSERT_EQ(RunPlixconf(dir.path(), {"set", "AnswerArea=5"}).status, 0);
    const std::string before = Record(Config());
    const Result r = RunBash(dir.path(), "ulimit -f 4; $P set AnswerArea=2");
    EXPECT_EQ(r.status, 3) << r.err;
    // The limit is named: a full disk is not the trouble.
    EXPECT_EQ(r.err, "plixconf: cannot write CONFIG.PX: the file size limit (ulimit -f) was reached; the old file is "
                     "whole\n");
    EXPECT_EQ(Record(Config()), before);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"CONFIG.PX"});
}
