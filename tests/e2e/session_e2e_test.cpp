// The real plixcfg in the ways it is started and stopped: a terminal that
// never answers, a session without a controlling terminal, suspend and
// resume, a slow link, a long paste, and the report's address.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <thread>

#include "app_session.h"
#include "folder_setup.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<TermSession> Start(const fs::path& dir, TermOptions o) {
    o.argv = {PLIXCFG_PATH};
    o.cwd = dir;
    return std::make_unique<TermSession>(o);
}

char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool WaitForState(pid_t pid, char want) {
    for (int i = 0; i < 500; ++i) {
        if (ProcessState(pid) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Every cell, the cursor and the modes, as the terminal shows them.
struct Picture {
    std::vector<Cell> cells;
    int cursorCol, cursorRow;
    bool cursorVisible, altScreen;
    std::array<std::optional<bool>, 5> modes;

    explicit Picture(const TermSession& t)
        : cursorCol(t.CursorCol()), cursorRow(t.CursorRow()), cursorVisible(t.CursorVisible()),
          altScreen(t.AltScreen()),
          modes{t.DecMode(1000), t.DecMode(1003), t.DecMode(1006), t.DecMode(2004), t.DecMode(1)} {
        for (int row = 1; row <= t.rows(); ++row)
            for (int col = 1; col <= t.cols(); ++col) cells.push_back(t.CellAt(col, row));
    }
    // The cells that differ, as "col,row" items; the status row's clock may
    // tick meanwhile.
    std::string Differences(const Picture& other) const {
        std::string out;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i / 80 + 1 == 24) continue;
            const Cell& a = cells[i];
            const Cell& b = other.cells[i];
            // A blank shows no foreground.
            const bool fgShows = a.text != " " || a.reverse;
            if (a.text != b.text || (fgShows && a.fg != b.fg) || a.bg != b.bg || a.bold != b.bold || a.reverse != b.reverse)
                out += std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1) + " (" + a.text + "/" + b.text + " " +
                       std::to_string(a.fg) + "/" + std::to_string(b.fg) + " " + std::to_string(a.bg) + "/" +
                       std::to_string(b.bg) + ") ";
        }
        return out;
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr auto kQuickStart = 1000ms;
#else
constexpr auto kQuickStart = 200ms;
#endif

}  // namespace

TEST(SessionE2E, ATerminalThatNeverAnswersStillGetsTheFirstFrameAtOnce) {
    for (const bool withConfig : {true, false}) {
        SCOPED_TRACE(withConfig ? "with CONFIG.PX" : "in an empty folder");
        ScratchDir dir;
        if (withConfig) DefaultRecordIn(dir.path());
        TermOptions o;
        o.cursorAnswer = TermOptions::CursorAnswer::Silent;
        const auto start = Clock::now();
        auto t = Start(dir.path(), o);
        ASSERT_TRUE(AtMainMenu(*t));
        // Well inside the 300 ms the start once waited for an answer.
        EXPECT_LT(Clock::now() - start, kQuickStart);
        EXPECT_EQ(t->RepeatsSent(), 1);  // the probe's own: the frame has none
        EXPECT_EQ(Record(dir / "CONFIG.PX").size(), RecordSize);
        EXPECT_EQ(Record(dir / "Config.Bak"), Record(dir / "CONFIG.PX"));

        // The answer comes 500 ms later: taken as that, never as a key.
        std::this_thread::sleep_until(start + 500ms);
        const Picture before(*t);
        t->SendBytes("\033[2;5R");
        ASSERT_TRUE(t->Settle());
        EXPECT_EQ(Picture(*t).Differences(before), "");
        EXPECT_EQ(t->Bells(), 0);
        // ... and later frames use repeats.
        t->Type("1");
        ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
        t->Type("K");
        ASSERT_TRUE(AtMainMenu(*t));
        EXPECT_GT(t->RepeatsSent(), 1);
        EXPECT_EQ(LeaveKeeping(*t), 0);
        EXPECT_EQ(t->UnrestoredState(), "");
    }
}

TEST(SessionE2E, AnAnswerToARunThatEndedAtOnceIsNotEchoedOnTheScreen) {
    ScratchDir dir;
    WriteFileBytes(dir / "CONFIG.PX", std::string(100, 'x'));  // too short: the report, at once
    TermOptions o;
    o.cursorAnswer = TermOptions::CursorAnswer::Silent;
    const auto start = Clock::now();
    auto t = Start(dir.path(), o);
    // The answer comes after the run has reached its report.
    std::this_thread::sleep_until(start + 60ms);
    t->SendBytes("\033[2;5R");
    EXPECT_EQ(t->WaitForExit(), 100);
    const std::string screen = t->ScreenText();
    EXPECT_EQ(screen.find("[2;5R"), std::string::npos) << screen;
    EXPECT_EQ(t->FindRow("Problem : Disk read error.  Please correct this error."), 2) << screen;
}

TEST(SessionE2E, TheFirstFrameRepeatsOnlyWhereTheTerminalDoes) {
    for (const auto answer : {TermOptions::CursorAnswer::Repeats, TermOptions::CursorAnswer::NoRepeats}) {
        const bool repeats = answer == TermOptions::CursorAnswer::Repeats;
        SCOPED_TRACE(repeats ? "repeats" : "no repeats");
        ScratchDir dir;
        TermOptions o;
        o.cursorAnswer = answer;
        auto t = Start(dir.path(), o);
        ASSERT_TRUE(AtMainMenu(*t));
        // The background pattern whole, row 3 to 23, either way.
        for (int row : {3, 4, 22, 23}) EXPECT_EQ(t->CellAt(1, row).cp437, 0xB1) << row;
        EXPECT_EQ(t->CellAt(80, 23).cp437, 0xB1);
        if (repeats) EXPECT_GT(t->RepeatsSent(), 1);
        else EXPECT_EQ(t->RepeatsSent(), 1);
        EXPECT_EQ(LeaveKeeping(*t), 0);
    }
}

TEST(SessionE2E, WithoutAControllingTerminalStandardInputAndOutputServe) {
    ScratchDir dir;
    TermOptions o;
    o.controllingTerminal = false;
    auto t = Start(dir.path(), o);
    ASSERT_TRUE(AtMainMenu(*t)) << t->ScreenText();
    // No SIGWINCH comes: the size is looked at again at the clock's tick.
    t->Resize(100, 31);
    EXPECT_TRUE(t->WaitForText("Plix User v1.0; Configuration", 11, 3s)) << t->ScreenText();
    t->Resize(80, 25);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Configuration", 8, 3s));
    EXPECT_EQ(LeaveKeeping(*t), 0);
    EXPECT_EQ(t->UnrestoredState(), "");
    EXPECT_NE(t->FindRow("Thanks for Using Plix User v1.0."), 0);

    // Standard output elsewhere: the terminal on standard input serves.
    TermOptions redirected = o;
    redirected.argv = {"/bin/sh", "-c", std::string("exec '") + PLIXCFG_PATH + "' >farewell.txt"};
    redirected.cwd = dir.path();
    {
        TermSession r(redirected);
        ASSERT_TRUE(AtMainMenu(r)) << r.ScreenText();
        EXPECT_EQ(LeaveKeeping(r), 0);
        EXPECT_EQ(r.UnrestoredState(), "");
    }
    EXPECT_NE(ReadFileBytes(dir / "farewell.txt").value_or("").find("Thanks for Using Plix User v1.0."), std::string::npos);
    fs::remove(dir / "farewell.txt");

    // No SIGHUP comes either: a read that finds the terminal gone ends the
    // run as a hang-up does.
    auto gone = Start(dir.path(), o);
    ASSERT_TRUE(AtMainMenu(*gone));
    gone->Hangup();
    EXPECT_EQ(gone->WaitForExit(), -SIGHUP);
    EXPECT_EQ(Record(dir / "CONFIG.PX").size(), RecordSize);
}

TEST(SessionE2E, SuspendGivesTheTerminalBackAndResumeDrawsEveryCellAgain) {
    for (const bool jobControl : {true, false}) {
        SCOPED_TRACE(jobControl ? "as a shell's job" : "without job control");
        ScratchDir dir;
        TermOptions o;
        o.jobControl = jobControl;
        auto t = Start(dir.path(), o);
        ASSERT_TRUE(AtMainMenu(*t));
        t->Press(TermKey::Down, 2);  // the bar off its first place
        t->Type("7");                // a question, with the cursor on its field
        ASSERT_TRUE(t->WaitForText("Save changes (Y/n) ?", 12));
        t->Ctrl('z');  // raw mode: a key of no meaning, no stop
        ASSERT_TRUE(t->Settle());
        EXPECT_EQ(t->Bells(), 0);
        EXPECT_EQ(ProcessState(t->pid()), 'S');
        const Picture before(*t);
        ASSERT_TRUE(before.altScreen);

        ASSERT_EQ(kill(t->pid(), SIGTSTP), 0);
        if (jobControl) {
            ASSERT_TRUE(WaitForState(t->pid(), 'T'));
            t->Running();  // reads what it wrote before stopping
            EXPECT_FALSE(t->AltScreen());
            EXPECT_TRUE(t->CursorVisible());
            for (int mode : {1000, 1003, 1006, 2004, 1}) EXPECT_NE(t->DecMode(mode), std::optional<bool>(true)) << mode;
            // The shell gets its line editing and echo back too.
            EXPECT_EQ(t->UnrestoredState(), "");
            ASSERT_EQ(kill(t->pid(), SIGCONT), 0);
        }
        ASSERT_TRUE(t->Settle());
        const Picture after(*t);
        EXPECT_EQ(after.Differences(before), "");
        EXPECT_EQ(after.cursorCol, before.cursorCol);
        EXPECT_EQ(after.cursorRow, before.cursorRow);
        EXPECT_EQ(after.cursorVisible, before.cursorVisible) << before.cursorCol << "," << before.cursorRow;
        EXPECT_TRUE(after.altScreen);
        EXPECT_EQ(after.modes, before.modes);
        EXPECT_TRUE(after.cursorVisible);
        if (jobControl) {
            // SIGTTOU (and SIGTTIN) stop it with the screen left as it is.
            ASSERT_EQ(kill(t->pid(), SIGTTOU), 0);
            ASSERT_TRUE(WaitForState(t->pid(), 'T'));
            t->Running();
            EXPECT_TRUE(t->AltScreen());
            EXPECT_EQ(Picture(*t).Differences(before), "");
            ASSERT_EQ(kill(t->pid(), SIGCONT), 0);
            ASSERT_TRUE(t->Settle());
            EXPECT_EQ(Picture(*t).Differences(before), "");
            EXPECT_EQ(Picture(*t).modes, before.modes);
        }
        // Keys act as before.
        t->Press(TermKey::Enter);
        EXPECT_EQ(t->WaitForExit(), 0);
        EXPECT_EQ(t->UnrestoredState(), "");
    }
}

TEST(SessionE2E, ASlowLinkCanLengthenTheWaitForTheRestOfAKey) {
    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow ? "ESCDELAY=300" : "the default wait");
        ScratchDir dir;
        TermOptions o;
        if (slow) o.env["ESCDELAY"] = "300";
        auto t = Start(dir.path(), o);
        ASSERT_TRUE(AtMainMenu(*t));
        t->Type("1");
        ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
        t->Type("A");
        ASSERT_TRUE(t->WaitForText(" Question 1 of 10 ", 6));
        // A Down arrow whose rest arrives 120 ms after its Esc.
        t->SendBytes("\033");
        std::this_thread::sleep_for(120ms);
        t->SendBytes("[B");
        if (slow) {
            EXPECT_TRUE(t->WaitForText("Length allowed for the user to answer the question.", 25));
            EXPECT_NE(t->FindRow(" Question 1 of 10 "), 0);
        } else {
            // Taken as Esc: the form is left, and the B opens question 2.
            EXPECT_TRUE(t->WaitForText(" Question 2 of 10 ", 6)) << t->ScreenText();
        }
    }
}

TEST(SessionE2E, APasteLongerThanTheFieldFillsItAndLeavesTheRestOut) {
    for (const bool overtype : {false, true}) {
        SCOPED_TRACE(overtype ? "overtype" : "insert");
        ScratchDir dir;
        auto t = StartPlixcfg(dir.path());
        ASSERT_TRUE(AtMainMenu(*t));
        t->Type("5");
        ASSERT_TRUE(t->WaitForText("Origin"));
        if (overtype) {
            t->Press(TermKey::Ins);
            t->Alt('d');  // empty: the paste starts at the field's first place
        }
        std::string text;
        for (int i = 0; i < 100; ++i) text += char('A' + i % 26);
        t->Paste(text);
        ASSERT_TRUE(t->Settle());
        EXPECT_LE(t->Bells(), 1);
        t->Press(TermKey::Enter);
        ASSERT_TRUE(AtMainMenu(*t));
        EXPECT_EQ(TextAt(Record(dir / "CONFIG.PX"), 3358), text.substr(0, 60));
    }
}

TEST(SessionE2E, TheReportsAddressIsTheSameInEveryRun) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    ScratchDir dir;
    DefaultRecordIn(dir.path());
    fs::remove(dir / "Config.Bak");
    fs::rename(dir / "CONFIG.PX", dir / "real.px");
    fs::create_symlink("real.px", dir / "CONFIG.PX");
    ASSERT_EQ(lchown((dir / "CONFIG.PX").c_str(), Door, Door), 0);
    std::vector<std::string> addresses;
    for (int run = 0; run < 3; ++run) {
        auto t = StartPlixcfg(dir.path());
        EXPECT_EQ(t->WaitForExit(), 5);
        const int row = t->FindRow("Address - ");
        ASSERT_NE(row, 0) << t->ScreenText();
        addresses.push_back(t->RowText(row));
    }
    EXPECT_EQ(addresses[1], addresses[0]);
    EXPECT_EQ(addresses[2], addresses[0]);
    // Inside the program's own image, not in a library mapped above it.
    const std::string a = addresses[0].substr(std::string("Address - ").size());
    const unsigned long offset = std::stoul(a.substr(0, a.find(':'))) * 65536 + std::stoul(a.substr(a.find(':') + 1));
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, static_cast<unsigned long>(fs::file_size(PLIXCFG_FILE)));
}
