// What reaches the program from the terminal, in a real terminal: bursts,
// pastes, sequences cut short, the too-small notice, signals and arguments.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "app_session.h"
#include "emulator_limits.h"

using namespace e2e;

namespace {

// Item 1 is on row 10, so item 7 is on row 16. The bar is recognised by PC background 4 in column
// 21, whatever text the item has.
bool BarOn(TermSession& t, int item) { return t.PcBg(21, 9 + item) == 4; }

// Waits, on settled screens, until the clock at the foot of the screen shows
// another time; false when it has not within five seconds.
bool ClockTicks(TermSession& t) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const std::string shown = t.RowText(24, 67, 79);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !t.Settle(left)) return false;
        if (t.RowText(24, 67, 79) != shown) return true;
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace

TEST(InputE2E, EscEscInOneReadIsTwoEscKeys) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("4");
    ASSERT_TRUE(t->WaitForText("Area to post message : ", 12));
    // Sent in one piece so that both bytes can arrive in one read, where the first could be
    // mistaken for the start of a longer sequence.
    t->SendBytes("\x1b\x1b");
    ASSERT_TRUE(AtMainMenu(*t));
    ASSERT_TRUE(t->Settle());
    // The first closed the prompt, the second took the bar to Exit.
    EXPECT_TRUE(BarOn(*t, 7));
    EXPECT_FALSE(BarOn(*t, 1));
}

TEST(InputE2E, ASequenceCutShortIsDroppedAndTheNextKeyActs) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->SendBytes("\x1b[<0;1");
    // Settled: the program has read the start and waits for the rest, or for
    // a key once the rest is given up; a screen cannot tell which.
    ASSERT_TRUE(t->Settle());
    EXPECT_TRUE(ClockTicks(*t)) << "the clock stopped";
    // The next tick comes a second after that one, later than any wait for
    // the rest: a key typed now cannot be taken as part of the sequence,
    // however late the program got to run.
    ASSERT_TRUE(ClockTicks(*t));
    t->Type("2");
    EXPECT_TRUE(t->WaitForText(" System ", 5));
}

TEST(InputE2E, ABurstOfFiftyDownsIsShownOnce) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    // Drawing left over from start-up must be finished before the mark, or it would count against
    // the limit.
    ASSERT_TRUE(t->Settle());
    t->Mark();
    std::string downs;
    for (int i = 0; i < 50; ++i) downs += "\x1b[B";
    t->SendBytes(downs);
    ASSERT_TRUE(t->Settle());
    // 300 bytes allow 6 for each of the 50 keys, so the moves have to be drawn together, not one
    // by one.
    EXPECT_LE(t->BytesSinceMark(), 300u);
    RecordProperty("bytes", static_cast<int>(t->BytesSinceMark()));
    int bars = 0;
    // Adds one for each item showing the bar: two would be a leftover, none a lost one.
    for (int item = 1; item <= 7; ++item) bars += BarOn(*t, item);
    EXPECT_EQ(bars, 1);
}

TEST(InputE2E, QuestionsThatUndoAreSeenBeforeTheyAreAnswered) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    // 7 and n together: the n was typed before the question could be seen.
    t->SendBytes("7n");
    ASSERT_TRUE(t->WaitForText("Save changes (Y/n) ?", 12));
    ASSERT_TRUE(t->Settle());
    EXPECT_TRUE(t->Running());
    // The preset answer is still Y, so the early n was dropped and not held back for the question.
    EXPECT_EQ(t->RowText(12, 33, 33), "Y");
    t->Press(TermKey::Enter);
    EXPECT_EQ(t->WaitForExit(), 0);
}

TEST(InputE2E, AltEQuestionKeepsItsRowWhileItWaits) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("1");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    t->Type("C");
    ASSERT_TRUE(t->WaitForText(" Question 3 of 10 ", 6));
    t->Alt('e');
    const std::string question = "Erase all entries!  Are you sure? (Y/N)";
    ASSERT_TRUE(t->WaitForText(question, 24));
    std::this_thread::sleep_for(1500ms);  // the status line would have written by now
    ASSERT_TRUE(t->Settle());
    // The question is 39 characters long and fills columns 21 to 59 exactly, so a clock written
    // over it would show.
    EXPECT_EQ(t->RowText(24, 21, 59), question);
    t->Type("n");
    ASSERT_TRUE(t->Settle());
    // Answered: the status line is back on its row.
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->FindRow(question), 0);
    // Matches both a.m. and p.m., so the test does not depend on the time of day.
    EXPECT_NE(t->RowText(24, 67, 79).find(".m."), std::string::npos);
}

TEST(InputE2E, APasteIsTextInAFieldAndIgnoredElsewhere) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    // In a menu it does nothing at all.
    t->Paste("7\n");
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->FindRow("Save changes (Y/n) ?"), 0);
    EXPECT_TRUE(BarOn(*t, 1));

    t->Type("5");
    ASSERT_TRUE(t->WaitForText("Origin : ", 11));
    ASSERT_TRUE(t->Settle());
    const int bells = t->Bells();
    std::string text;
    // 500 times 10 bytes, far more than the field takes, with a newline in each piece.
    for (int i = 0; i < 500; ++i) text += "Hi there!\n";
    t->Paste(text);
    ASSERT_TRUE(t->Settle());
    // One bell at most for the whole paste, not one per refused character.
    EXPECT_LE(t->Bells() - bells, 1);
    // The newlines were refused, not taken as Enter: the prompt still waits.
    EXPECT_NE(t->FindRow("Origin : "), 0);
    std::string six;
    for (int i = 0; i < 6; ++i) six += "Hi there!";
    // Six pieces of 9 characters are 54, shown in columns 7 to 60. With the newlines left out they
    // join without gaps.
    EXPECT_EQ(t->RowText(12, 7, 6 + static_cast<int>(six.size())), six);
    t->Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(*t));
    EXPECT_EQ(TextAt(Record(dir / "CONFIG.PX"), 3358).substr(0, six.size()), six);
}

TEST(InputE2E, KeysWhileTheNoticeIsUpAreDropped) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Resize(60, 20);
    ASSERT_TRUE(t->WaitForText("Please make the terminal at least 80 x 25."));
    const int bells = t->Bells();
    // If these keys were kept until the screen is large again, 7 would open the exit question and
    // n might answer it.
    t->Type("7");
    t->Type("n");
    ASSERT_TRUE(t->Settle());
    EXPECT_LE(t->Bells() - bells, 1);
    t->Resize(80, 25);
    ASSERT_TRUE(AtMainMenu(*t));
    ASSERT_TRUE(t->Settle());
    EXPECT_TRUE(t->Running());
    EXPECT_TRUE(BarOn(*t, 1));
    EXPECT_EQ(t->FindRow("Save changes (Y/n) ?"), 0);
}

TEST(InputE2E, SampleViewShowsNoCursor) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("3");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
    t->Type("6");
    ASSERT_TRUE(t->WaitForText("This is a Sample Question", 5));
    EXPECT_FALSE(t->CursorVisible());
}

TEST(InputE2E, EndingSignalsRestoreTheTerminalThenEndTheProgramByThemselves) {
    // The signals that dump core by default should leave no core file behind.
    struct rlimit noCore {0, 0};
    struct rlimit was {};
    getrlimit(RLIMIT_CORE, &was);
    setrlimit(RLIMIT_CORE, &noCore);
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGSYS, SIGIO, SIGPWR, SIGTRAP, SIGRTMIN, SIGRTMAX};
    std::string unsent;
    for (int sig : signals) {
        if (const std::string why = px::test::EmulatorCannotSend(sig); !why.empty()) {
            unsent += "; " + why;
            continue;
        }
        ScratchDir dir;
        auto t = StartPlixcfg(dir.path());
        ASSERT_TRUE(AtMainMenu(*t)) << sig;
        ASSERT_EQ(kill(t->pid(), sig), 0);
        // Ended by the signal itself: a shell shows 128 + its number.
        EXPECT_EQ(t->WaitForExit(), -sig) << strsignal(sig);
        EXPECT_EQ(t->UnrestoredState(), "") << strsignal(sig);
        EXPECT_EQ(Record(dir / "CONFIG.PX").size(), RecordSize) << strsignal(sig);
    }
    setrlimit(RLIMIT_CORE, &was);
    if (!unsent.empty()) GTEST_SKIP() << "every other signal checked" << unsent;
}

TEST(InputE2E, ArgumentsAskAboutTheProgramAndTouchNothing) {
    struct Case {
        // Placed unquoted in the shell command, so "--help --version" becomes two arguments and ''
        // a single empty one.
        const char* args;
        int status;
        const char* out;  // what standard output starts with
        bool err;         // one line on standard error
    } cases[] = {
        {"--help", 0, "plixcfg 1.0.0 - the editor for CONFIG.PX", false},
        {"-h", 0, "plixcfg 1.0.0 - the editor for CONFIG.PX", false},
        {"--version", 0, "plixcfg 1.0.0\n", false},
        {"--bogus", 2, "", true},
        {"CONFIG.PX", 2, "", true},
        {"--help --version", 2, "", true},
        {"''", 2, "", true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // The captured output goes to a folder of its own, because the working folder has to stay
        // empty.
        ScratchDir outputs;
        const std::string command = "cd '" + dir.path().string() + "' && '" PLIXCFG_PATH "' " + c.args + " >'" +
                                    (outputs / "out").string() + "' 2>'" + (outputs / "err").string() + "' </dev/null";
        const int rc = std::system(command.c_str());
        // system returns a wait status, not the exit code, so it has to be taken apart first.
        ASSERT_TRUE(WIFEXITED(rc)) << c.args;
        EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.args;
        const std::string out = ReadFileBytes(outputs / "out").value_or(""),
                          err = ReadFileBytes(outputs / "err").value_or("");
        // Compares the beginning only. An empty expected text matches everything, so the error
        // cases test for empty output separately below.
        EXPECT_EQ(out.substr(0, std::strlen(c.out)), c.out) << c.args;
        if (!c.err) EXPECT_EQ(err, "") << c.args;
        else {
            EXPECT_EQ(out, "") << c.args;
            EXPECT_EQ(err.rfind("plixcfg: ", 0), 0u) << c.args << ": " << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args;
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.args;
    }

    // On a terminal, nothing is sent to it but the text.
    ScratchDir dir;
    TermOptions options;
    options.argv = {PLIXCFG_PATH, "--help"};
    options.cwd = dir.path();
    TermSession t(options);
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_NE(t.FindRow("Usage: plixcfg"), 0);
    // Mode 1049 was never mentioned: the help is printed as plain text without opening the
    // full-screen editor.
    EXPECT_FALSE(t.DecMode(1049).has_value());
    EXPECT_EQ(t.UnrestoredState(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
