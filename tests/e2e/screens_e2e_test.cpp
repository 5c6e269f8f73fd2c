// In a real terminal: one change put back from the exit question's list, F2's
// view of the questions, F1 on what a field types, and plixcfg -C DIR.
#include <sys/stat.h>
#include <unistd.h>

#include "app_session.h"
#include "folder_setup.h"
#include "run_program.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {
constexpr size_t NewUserAreaOffset = 4128, AnswerAreaOffset = 3614;

// Item 4 to 77 and item 6 to 9, then the exit question's list.
void TwoChangesThenTheList(TermSession& t) {
    ASSERT_TRUE(SetArea(t, "77"));
    t.Type("6");
    ASSERT_TRUE(t.WaitForText("Area to Post Answers : ", 12));
    t.Type("9");
    t.Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(t));
    t.Type("7");
    ASSERT_TRUE(t.WaitForText("Save changes (Y/n) ?", 12));
    t.Press(TermKey::F1);
    ASSERT_TRUE(t.WaitForText("Del: put this one back"));
}
}  // namespace

TEST(ScreensE2E, DelInTheChangeListPutsOneBackAndTheQuestionStaysAsItWas) {
    ScratchDir dir;
    const std::string found = DefaultRecordIn(dir.path());
    auto t = StartPlixcfg(dir.path());
    TwoChangesThenTheList(*t);
    // The bar on the first change (in the screens' order, the new users' area); End to the last.
    const std::string news = "Area to Post message to new users: 1 -> 77", answers = "Message Area to post Answers: 1 -> 9";
    auto barOn = [&](const std::string& text) {
        const int row = t->FindRow(text);
        return row != 0 && t->PcBg(static_cast<int>(t->RowText(row).find(text.substr(0, 4))) + 1, row) == 4;
    };
    EXPECT_TRUE(barOn(news));
    EXPECT_FALSE(barOn(answers));
    t->Press(TermKey::End);
    ASSERT_TRUE(t->Settle());
    EXPECT_TRUE(barOn(answers));
    t->Press(TermKey::Up);
    ASSERT_TRUE(t->Settle());
    EXPECT_TRUE(barOn(news));
    t->Press(TermKey::Del);
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->FindRow("Area to Post message to new users"), 0);
    EXPECT_TRUE(barOn(answers));
    // Saved at once.
    const std::string now = Record(dir.path() / "CONFIG.PX");
    EXPECT_EQ(Int16At(now, NewUserAreaOffset), 1);
    EXPECT_EQ(Int16At(now, AnswerAreaOffset), 9);
    t->Press(TermKey::Esc);
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->FindRow("Changes in this run"), 0);
    EXPECT_EQ(t->RowText(12, 13, 33), "Save changes (Y/n) ?Y");
    // Del at the question itself still empties the answer: Enter is then No.
    t->Press(TermKey::Del);
    t->Press(TermKey::Enter);
    EXPECT_EQ(t->WaitForExit(), 0);
    EXPECT_EQ(Record(dir.path() / "CONFIG.PX"), found);
    EXPECT_EQ(t->UnrestoredState(), "");
}

TEST(ScreensE2E, EnterAfterADelKeepsTheOtherChange) {
    ScratchDir dir;
    const std::string found = DefaultRecordIn(dir.path());
    auto t = StartPlixcfg(dir.path());
    TwoChangesThenTheList(*t);
    t->Press(TermKey::Del);  // the first change: the new users' area
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->FindRow("Area to Post message to new users"), 0);
    t->Press(TermKey::Esc);
    ASSERT_TRUE(t->Settle(std::chrono::milliseconds(2000)));  // a lone Esc, not one with the next key
    t->Press(TermKey::Enter);
    EXPECT_EQ(t->WaitForExit(), 0);
    std::string expected = found;
    expected[AnswerAreaOffset] = 9;
    EXPECT_EQ(Record(dir.path() / "CONFIG.PX"), expected);
}

TEST(ScreensE2E, F2ShowsTheQuestionsAsCallersSeeThemThenTheMenuAsItWas) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(OpenQuestionMenu(*t));
    t->Press(TermKey::Down);
    ASSERT_TRUE(t->Settle());
    std::vector<std::string> before(24);
    for (int r = 1; r <= 23; ++r) before[r] = t->RowText(r);
    t->Press(TermKey::F2);
    ASSERT_TRUE(t->WaitForText("Press any key to Continue...", 15));
    EXPECT_EQ(t->RowText(4), "\u250C" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "\u2500";
        return s;
    }() + "\u2510");
    // Question 1: its 31 characters, a blank, then 44 answer cells to column 78.
    EXPECT_EQ(t->RowText(5, 1, 35), "\u2502 What is your Name             : \u00B7");
    EXPECT_EQ(t->CellAt(78, 5).text, "\u00B7");
    EXPECT_EQ(t->CellAt(79, 5).text, " ");
    EXPECT_EQ(t->CellAt(80, 5).text, "\u2502");
    EXPECT_EQ(t->PcFg(35, 5), 15);  // the answer's colour on the background
    EXPECT_EQ(t->PcBg(35, 5), 1);
    EXPECT_EQ(t->PcFg(3, 5), 11);
    // Question 2 takes 3 cells.
    EXPECT_EQ(t->RowText(6, 34, 38), " \u00B7\u00B7\u00B7 ");
    EXPECT_EQ(t->RowText(16, 1, 1), "\u2514");
    EXPECT_EQ(t->PcBg(5, 17), 0);  // the shadow
    t->Type("x");
    ASSERT_TRUE(t->Settle());
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(t->RowText(r), before[r]) << r;
    t->Press(TermKey::Enter);  // the bar was still on question B
    ASSERT_TRUE(t->WaitForText("Question 2 of 10"));
    t->Press(TermKey::Esc);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    t->Type("K");
    EXPECT_EQ(LeaveKeeping(*t), 0);
}

TEST(ScreensE2E, F1OnTheQuestionTextSaysWhatTheScreenTypes) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(OpenQuestionMenu(*t));
    t->Type("C");
    ASSERT_TRUE(t->WaitForText("Question 3 of 10"));
    t->Press(TermKey::F1);
    ASSERT_TRUE(t->WaitForText("At start-up:"));
    EXPECT_NE(t->FindRow("Allowed:      at most 39 characters, bytes 32..126, the first one a"), 0);
    EXPECT_NE(t->FindRow("Bytes 128..254 (\"\u00E9\", \"\u00B7\"): only with plixconf set Question.3.Text=..."), 0);
    EXPECT_EQ(t->FindRow("128..254, the first"), 0);
    t->Press(TermKey::Esc);
    t->Press(TermKey::Esc);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    t->Type("K");
    EXPECT_EQ(LeaveKeeping(*t), 0);
}

// -C DIR works there as if started there: the lock, the file and its copy.
TEST(ScreensE2E, DashCWorksInTheFolderNamed) {
    ScratchDir here, door;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-C", door.path().string()}, std::vector<std::string>{"-C" + door.path().string()}}) {
        TermOptions options;
        options.argv = {PLIXCFG_PATH};
        for (const std::string& a : args) options.argv.push_back(a);
        options.cwd = here.path();
        TermSession t(options);
        ASSERT_TRUE(SetArea(t, "42")) << args.size();
        // A second editor of that folder, started there, is turned away.
        const Result second = e2e::Run(door.path(), PLIXCFG_PATH, {});
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("CONFIG.PX is being edited by process"), std::string::npos) << second.err;
        EXPECT_EQ(LeaveKeeping(t), 0);
        EXPECT_EQ(Int16At(Record(door.path() / "CONFIG.PX"), NewUserAreaOffset), 42);
        EXPECT_EQ(Listing(door.path()), (std::vector<std::string>{"CONFIG.PX", "Config.Bak"}));
        EXPECT_TRUE(fs::is_empty(here.path()));
        fs::remove(door / "CONFIG.PX");
        fs::remove(door / "Config.Bak");
    }
}

TEST(ScreensE2E, DashCRefusals) {
    ScratchDir here, door;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;  // the line on standard error starts so
    } cases[] = {
        {{"-C", (door / "missing").string()}, 3, "plixcfg: cannot enter "},
        {{"-C", (door / "file").string()}, 3, "plixcfg: cannot enter "},
        {{"-C", door.path().string(), "-C", door.path().string()}, 2, "plixcfg: -C is given once"},
        {{"-C" + door.path().string(), "-C", here.path().string()}, 2, "plixcfg: -C is given once"},
        {{"-C"}, 2, "plixcfg: takes only -C DIR"},
        {{"-C", ""}, 2, "plixcfg: takes only -C DIR"},
        {{"-C", door.path().string(), "CONFIG.PX"}, 2, "plixcfg: takes only -C DIR"},
        {{"--version", "-C", door.path().string()}, 2, "plixcfg: takes only -C DIR"},
    };
    WriteFileBytes(door / "file", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = e2e::Run(here.path(), PLIXCFG_PATH, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (c.status == 3) {
            EXPECT_NE(r.err.find(c.args[1] == (door / "file").string() ? ": not a folder" : ": no such folder"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.out.find("Path not found."), std::string::npos) << r.out;  // the report, before the screen
        }
        EXPECT_TRUE(fs::is_empty(here.path()));
        EXPECT_EQ(Listing(door.path()), std::vector<std::string>{"file"});
    }
    const Result help = e2e::Run(here.path(), PLIXCFG_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: plixcfg [-C DIR]"), std::string::npos);
}

// As root: a link on the way to DIR is followed only when root or the user owns it.
TEST(ScreensE2E, DashCFollowsOnlyTrustedLinks) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const fs::path target = scratch / "target";
    fs::create_directory(target);
    fs::create_symlink(target, scratch / "mine");
    fs::create_symlink(target, scratch / "doors");
    ASSERT_EQ(lchown((scratch / "doors").c_str(), Door, Door), 0);

    const Result refused = e2e::Run(scratch.path(), PLIXCFG_PATH, {"-C", (scratch / "doors" ).string()});
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.err.find("belongs to user 4321, not to root or you"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_empty(target));

    TermOptions options;
    options.argv = {PLIXCFG_PATH, "-C", (scratch / "mine").string()};
    options.cwd = scratch.path();
    TermSession t(options);
    EXPECT_EQ(LeaveKeeping(t), 0);
    EXPECT_EQ(Listing(target), (std::vector<std::string>{"CONFIG.PX", "Config.Bak"}));
}
