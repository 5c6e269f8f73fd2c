/*
 * Runs the terminal device on pseudo-terminals and checks the bytes it sends and the events it
 * returns. PtyTerminal opens the device on one end; its reader thread collects output from the
 * other, so a typical test takes an output size as a mark, acts, waits for the output to settle
 * and looks only at what follows the mark. Input goes the other way, typed as raw bytes and read
 * back through WaitInput. Signal handling, standard output and error, TZ and LC_ALL belong to the
 * whole process, so tests that change signals or descriptors put them back. The crash test forks,
 * since there the device's process has to end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <string>

#include "emulator_limits.h"
#include "shell/app.h"
#include "terminal_pty.h"

namespace {

using Clock = std::chrono::steady_clock;

// Truncated to whole milliseconds on a clock that never steps back, so a change of the system time
// cannot upset the limits below.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each row labelled, a double box corner and yellow on blue at the top left.
Frame LabelledFrame(const char* tag = "Row") {
    Frame f;
    for (int r = 0; r < ScreenRowCount; ++r) {
        // Adding 100 and dropping the first digit pads to two places: row 7 gives "107", then
        // "07", and the label is "Row07".
        const std::string label = tag + std::to_string(100 + r).substr(1);
        // Each label starts one column further right than the one above, from column 2 in row 0 to
        // column 26 in row 24, so a row drawn at the wrong place does not look like its neighbour.
        for (size_t i = 0; i < label.size(); ++i) f.cells[r][r + 2 + i] = Cell{static_cast<uint8_t>(label[i]), 0x07};
    }
    f.cells[0][0] = Cell{0xC9, 0x1E};
    // The last cell of the 80 x 25 screen is filled too, the one where a terminal that wraps at
    // the margin may scroll.
    f.cells[24][79] = Cell{'Z', 0x07};
    return f;
}

// A label counts only if its bytes are adjacent in the output. That holds because its cells share
// one attribute and so need no colour change between them; where on the screen it lands is not
// checked.
bool HasEveryLabel(const std::string& out, const char* tag = "Row") {
    for (int r = 0; r < ScreenRowCount; ++r)
        if (out.find(tag + std::to_string(100 + r).substr(1)) == std::string::npos) return false;
    return true;
}

// A mark at or past the end gives an empty string; substr alone would throw for one past the end.
std::string After(const std::string& out, size_t from) { return from < out.size() ? out.substr(from) : std::string(); }

// Whether any of the |-separated texts occurs in out.
bool ContainsAny(const std::string& out, const std::string& alternatives) {
    size_t start = 0;
    for (;;) {
        const size_t bar = alternatives.find('|', start);
        // For the last alternative bar is npos, and the huge count is cut to the rest of the
        // string. With "a|b" the first pass takes 1 character from 0, the second everything from
        // 2. An empty alternative would match any output.
        if (out.find(alternatives.substr(start, bar - start)) != std::string::npos) return true;
        if (bar == std::string::npos) return false;
        start = bar + 1;
    }
}

// The text without its colour and attribute changes (CSI ... m).
std::string WithoutSgr(const std::string& out) {
    std::string plain;
    for (size_t i = 0; i < out.size(); ++i) {
        // Only a complete sequence of digits and semicolons ending in m is dropped. "\033[0;1m"
        // vanishes, while "\033[5;5H" and "\033[?25h" fail the test for m and are copied through
        // byte by byte.
        if (out.compare(i, 2, "\033[") == 0) {
            size_t j = i + 2;
            while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
            if (j < out.size() && out[j] == 'm') {
                // The loop's own increment then steps past the m.
                i = j;
                continue;
            }
        }
        plain.push_back(out[i]);
    }
    return plain;
}

// Standard output or error of the process, caught in a file for a while.
class CaughtFd {
public:
    explicit CaughtFd(int fd) : fd(fd) {
        // Text still buffered from earlier belongs to the old destination, so it is flushed before
        // the descriptor is switched.
        std::fflush(nullptr);
        file = std::tmpfile();
        saved = dup(fd);
        dup2(fileno(file), fd);
    }
    ~CaughtFd() { Release(); }
    // Puts the descriptor back and returns what was caught. Both halves clear their state, so a
    // second call, such as the destructor's after an explicit one, changes nothing and returns an
    // empty string.
    std::string Release() {
        if (saved >= 0) {
            // Flushed while the descriptor still leads to the file; after the dup2 the buffered
            // text would miss the catch.
            std::fflush(nullptr);
            dup2(saved, fd);
            close(saved);
            saved = -1;
        }
        std::string text;
        if (file) {
            // The duplicated descriptor shares its offset with the file, so after the writes it
            // stands at the end.
            std::rewind(file);
            for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
            std::fclose(file);
            file = nullptr;
        }
        return text;
    }

private:
    int fd;
    // The original destination, or -1 once it has been given back.
    int saved = -1;
    FILE* file = nullptr;
};

struct ColourCase {
    const char* term;
    bool monochrome;
    // Each entry must be found in the first frame; an empty list, as for vt100, checks no colours.
    std::vector<std::string> yellowOnBlue;  // how the top-left cell's colours must be sent ('|': or)
};

class TerminalOutput : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalOutput, FrameThenOnlyWhatChanged) {
    const ColourCase& c = GetParam();
    PtyTerminal t(c.term);
    ASSERT_NE(t.dev(), nullptr) << t.error;
    EXPECT_EQ(t.dev()->Monochrome(), c.monochrome);
    t.dev()->Present(LabelledFrame());
    // The reader thread runs beside the test, so output is compared only after it has been quiet
    // for a while.
    const std::string first = t.SettledOutput();
    EXPECT_TRUE(HasEveryLabel(first));
    EXPECT_NE(first.find("\u2554"), std::string::npos);  // the box corner as Unicode
    for (const std::string& sgr : c.yellowOnBlue)
        EXPECT_TRUE(ContainsAny(first, sgr)) << c.term << " " << testing::PrintToString(sgr);

    // The same frame again: nothing to send.
    const size_t before = t.OutputSize();
    t.dev()->Present(LabelledFrame());
    // Equal sizes mean not one byte was sent, not even a cursor move.
    EXPECT_EQ(t.SettledOutput().size(), before);

    // One cell changed: there, the cell, and the cursor back with the pen of
    // the cursor's cell, ready for a key; no reset.
    Frame f = LabelledFrame();
    f.cells[12][40] = Cell{'Q', 0x07};
    t.dev()->Present(f);
    const std::string change = After(t.SettledOutput(), before);
    EXPECT_NE(change.find('Q'), std::string::npos);
    // Small enough to rule out a redraw: the 25 labels alone take 125 bytes.
    EXPECT_LT(change.size(), 56u) << testing::PrintToString(change);
    // Without a Q the find gives npos; the min turns that into the end of the string, so the
    // checks get an empty text instead of an exception.
    const std::string back = change.substr(std::min(change.find('Q'), change.size()));
    EXPECT_EQ(back.find("\033[m"), std::string::npos) << testing::PrintToString(change);
    EXPECT_EQ(back.find("\033[0"), std::string::npos) << testing::PrintToString(change);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalOutput,
    ::testing::Values(ColourCase{"tmux-256color", false, {"38;5;227;48;5;19m"}},
                      ColourCase{"xterm-256color", false, {"38;5;227;48;5;19m"}},
                      // Bright as bold, in one sequence with both colours.
                      ColourCase{"screen", false, {"\033[0;1;33;44m|\033[1;33;44m"}},
                      ColourCase{"vt100", true, {}}),
    [](const auto& info) {
        // The test library accepts only letters, digits and underscores in these names, so
        // "xterm-256color" becomes "xterm_256color".
        std::string name = info.param.term;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(TerminalOutput, WithoutUtf8TheLineSetStandsIn) {
    // The "C" locale offers no UTF-8, so the device has to do without Unicode characters.
    PtyTerminal t("tmux-256color", 80, 25, "C");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    Frame f = LabelledFrame();
    // A character outside ASCII, so the check for high bytes below covers more than the box
    // corner.
    f.cells[5][5] = Cell{0x82, 0x07};  // é
    t.dev()->Present(f);
    const std::string out = t.SettledOutput();
    EXPECT_TRUE(HasEveryLabel(out));
    // The corner from the line-drawing set: shifted out, colours, then its letter.
    const std::string plain = WithoutSgr(out);
    // Shift out, the letter l, shift in: l is the upper left corner in the line-drawing set.
    // Colour changes are removed first because they may stand between the shift and the letter.
    EXPECT_NE(plain.find("\x0el\x0f"), std::string::npos) << testing::PrintToString(out.substr(0, 300));
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }), 0);
}

TEST(TerminalInput, MouseCellsAreThoseOfTheCentredScreen) {
    struct Case {
        const char* term;
        std::string report;
        InputEvent event;
    };
    // Builds the older mouse report, where every value is one byte offset by 32 and positions
    // count from 1. With 0-based x and y, x10(0, 10, 2) sends a space, '+' (43) and '#' (35) after
    // the prefix.
    const auto x10 = [](int button, int x, int y) {
        return std::string("\033[M") + char(32 + button) + char(33 + x) + char(33 + y);
    };
    // 100 x 30: the screen starts at column 11, row 3 (0-based 10, 2).
    const Case cases[] = {
        {"tmux-256color", x10(0, 10, 2), InputEvent::OfMouse(MouseAction::LeftPress, 1, 1)},
        {"tmux-256color", x10(3, 10, 2), InputEvent::OfMouse(MouseAction::Release, 1, 1)},
        {"tmux-256color", x10(35, 89, 26), InputEvent::OfMouse(MouseAction::Move, 80, 25)},
        {"tmux-256color", x10(35, 0, 0), InputEvent::OfMouse(MouseAction::Move, 1, 1)},
        {"tmux-256color", x10(35, 99, 29), InputEvent::OfMouse(MouseAction::Move, 80, 25)},
        {"tmux-256color", x10(2, 50, 14), InputEvent::OfMouse(MouseAction::RightPress, 41, 13)},
        {"tmux-256color", x10(3, 50, 14), InputEvent::OfMouse(MouseAction::Release, 41, 13)},
        {"xterm-256color", "\033[<0;11;3M", InputEvent::OfMouse(MouseAction::LeftPress, 1, 1)},
        {"xterm-256color", "\033[<0;11;3m", InputEvent::OfMouse(MouseAction::Release, 1, 1)},
        {"xterm-256color", "\033[<35;90;27M", InputEvent::OfMouse(MouseAction::Move, 80, 25)},
        {"xterm-256color", "\033[<2;51;15M", InputEvent::OfMouse(MouseAction::RightPress, 41, 13)},
    };
    // The 80 x 25 screen is centred, with margins of (100 - 80) / 2 = 10 columns and (30 - 25) / 2
    // = 2 rows. Report x 50, y 14 is therefore cell 50 - 10 + 1 = 41, 14 - 2 + 1 = 13. Positions
    // in the margins go to the nearest edge: 0, 0 becomes 1, 1 and 99, 29 becomes 80, 25.
    for (const char* term : {"tmux-256color", "xterm-256color"}) {
        PtyTerminal t(term, 100, 30);
        ASSERT_NE(t.dev(), nullptr) << t.error;
        // The modes are requested on opening, before any frame: motion reports, the extended mouse
        // format and bracketed paste.
        const std::string modes = t.SettledOutput();
        for (const char* mode : {"\033[?1003h", "\033[?1006h", "\033[?2004h"})
            EXPECT_NE(modes.find(mode), std::string::npos) << term << " " << testing::PrintToString(mode);
        // One device takes all cases of its type in order, so each release follows the press it
        // belongs to. The older format reports every release as button 3; the newer one marks it
        // with a final m.
        for (const Case& c : cases) {
            if (std::string(c.term) != term) continue;
            t.Type(c.report);
            InputEvent e = t.dev()->WaitInput(500);
            EXPECT_EQ(e.kind, InputEvent::Kind::Mouse) << term << " " << testing::PrintToString(c.report);
            EXPECT_EQ(e.mouse, c.event.mouse) << term << " " << testing::PrintToString(c.report);
            EXPECT_EQ(e.mouseCol, c.event.mouseCol) << term << " " << testing::PrintToString(c.report);
            EXPECT_EQ(e.mouseRow, c.event.mouseRow) << term << " " << testing::PrintToString(c.report);
        }
        // A wheel turn, and the key after it.
        t.Type((std::string(term) == "xterm-256color" ? "\033[<65;11;11M" : x10(65, 10, 10)) + "k");
        // Button 65 is the wheel bit 64 plus 1 for down. The report and the k arrive in one write,
        // so the parser must stop exactly at the report's end for the k to come out as a key.
        InputEvent e = t.dev()->WaitInput(500);
        EXPECT_EQ(e.kind, InputEvent::Kind::Mouse) << term;
        EXPECT_EQ(e.mouse, MouseAction::WheelDown) << term;
        EXPECT_EQ(t.Keys(), std::vector<Key>{'k'}) << term;
    }
}

TEST(TerminalOutput, TooSmallShowsANoticeAndTheScreenComesBackWhole) {
    PtyTerminal t("tmux-256color", 60, 20);
    ASSERT_NE(t.dev(), nullptr) << t.error;
    EXPECT_NE(t.SettledOutput().find("at least 80 x 25"), std::string::npos);
    t.dev()->Present(LabelledFrame());
    // While the notice is up a presented frame must not be drawn; the device has to remember it
    // for later.
    EXPECT_FALSE(HasEveryLabel(t.SettledOutput()));

    size_t mark = t.OutputSize();
    t.Resize(80, 25);
    // Present is not called again after the resize, so the whole frame seen next is repainted by
    // the device within this wait.
    EXPECT_EQ(t.dev()->WaitInput(50).kind, InputEvent::Kind::None);
    EXPECT_TRUE(HasEveryLabel(After(t.SettledOutput(), mark)));

    // Too small again mid-run: what is presented meanwhile shows once it fits.
    t.Resize(79, 25);
    t.dev()->WaitInput(50);
    // The mark stays where it is through the next resize, so the labels found after it were sent
    // either while too small, which the next check excludes, or once the frame fits.
    mark = t.OutputSize();
    t.dev()->Present(LabelledFrame("New"));
    EXPECT_FALSE(HasEveryLabel(After(t.SettledOutput(), mark), "New"));
    t.Resize(120, 40);
    t.dev()->WaitInput(50);
    EXPECT_TRUE(HasEveryLabel(After(t.SettledOutput(), mark), "New"));

    // A resize inside the wait is no key and does not end it early.
    t.Resize(100, 30);
    const auto start = Clock::now();
    EXPECT_EQ(t.dev()->WaitInput(300).kind, InputEvent::Kind::None);
    // Some slack below the 300 ms asked for; a wait cut off by the resize would return almost at
    // once.
    EXPECT_GE(MsSince(start), 250);

    // Reading keys after all that sends nothing: the library never paints
    // its own idea of the screen over ours.
    const size_t drawn = t.SettledOutput().size();
    t.Type("k");
    EXPECT_EQ(t.Keys(), std::vector<Key>{'k'});
    EXPECT_EQ(t.SettledOutput().size(), drawn) << testing::PrintToString(After(t.Output(), drawn));
}

TEST(TerminalInput, KeysWhileTheNoticeIsUpAreDroppedWithOneBeep) {
    PtyTerminal t("tmux-256color", 60, 20);
    ASSERT_NE(t.dev(), nullptr) << t.error;
    // Lets the opening output and the notice finish, so the mark has only the reaction to the keys
    // behind it.
    t.SettledOutput();
    const size_t mark = t.OutputSize();
    // Plain characters, an arrow key and then a mouse click, so both kinds of input are dropped.
    t.Type("7n\033[B");
    t.Type("\033[<0;5;5M");
    EXPECT_EQ(t.dev()->WaitInput(200).kind, InputEvent::Kind::None);
    t.Type("y");
    EXPECT_EQ(t.dev()->WaitInput(100).kind, InputEvent::Kind::None);
    const std::string sent = After(t.SettledOutput(), mark);
    // The y came in a second wait, so the single beep covers the whole time the notice is up and
    // not each wait.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1) << testing::PrintToString(sent);

    // Once it fits, nothing of that comes later; what is typed then does.
    t.Resize(80, 25);
    t.Type("k");
    // This is the first wait after the resize. It must take in the new size before it judges the
    // k, which would otherwise be dropped as the y was.
    EXPECT_EQ(t.Keys(), std::vector<Key>{'k'});
}

TEST(TerminalInput, ABurstIsReadAtOnceAndSaysMoreIsWaiting) {
    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    EXPECT_FALSE(t.dev()->InputWaiting());
    std::string downs;
    for (int i = 0; i < 50; ++i) downs += "\033[B";
    t.Type(downs + "x");
    // Gives the bytes time to pass through the pseudo-terminal before the device is asked about
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(t.dev()->InputWaiting());
    int waiting = 0;
    for (int i = 0; i < 50; ++i) {
        InputEvent e = t.dev()->WaitInput(500);
        ASSERT_EQ(e.kind, InputEvent::Kind::Key) << i;
        EXPECT_EQ(e.key, KeyDown) << i;
        // Asked after each key, the answer must be yes all 50 times, even when the bytes have
        // already been read into the device and none are left in the kernel.
        waiting += t.dev()->InputWaiting();
    }
    EXPECT_EQ(waiting, 50);  // the x is still behind the last Down
    EXPECT_EQ(t.Keys(), std::vector<Key>{'x'});
    // With the x taken the answer must drop back to no, or a caller that holds off drawing while
    // input waits would never draw.
    EXPECT_FALSE(t.dev()->InputWaiting());
}

TEST(TerminalInput, ASequenceCutShortKeepsTheWaitOnTime) {
    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    // The start of a mouse report whose end never comes.
    t.Type("\033[<0;1");
    const auto start = Clock::now();
    EXPECT_EQ(t.dev()->WaitInput(300).kind, InputEvent::Kind::None);
    EXPECT_GE(MsSince(start), 280);
    // Twice the time-out: starting the full wait again after the fragment would reach it.
    EXPECT_LT(MsSince(start), 600);
    t.Type("k");
    // The stale fragment must not swallow the next key as its continuation.
    EXPECT_EQ(t.Keys(), std::vector<Key>{'k'});
}

TEST(TerminalInput, APasteArrivesAsPastedCharacters) {
    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    // The paste is framed by its start and end markers, with the b typed after it.
    t.Type("\033[200~a\r\033[201~b");
    std::vector<std::pair<InputEvent::Kind, Key>> got;
    std::vector<bool> pasted;
    for (InputEvent e; (e = t.dev()->WaitInput(150)).kind != InputEvent::Kind::None;) {
        // Kinds, keys and pasted flags are gathered in step, so entry n of both lists describes
        // the same event.
        got.emplace_back(e.kind, e.key);
        pasted.push_back(e.pasted);
    }
    using K = InputEvent::Kind;
    // The pasted carriage return arrives as KeyNull, not as Enter, and is still marked as pasted.
    // The end marker is an event of its own, and the b after it is an ordinary key again.
    EXPECT_EQ(got, (std::vector<std::pair<K, Key>>{{K::Key, 'a'}, {K::Key, KeyNull}, {K::PasteEnd, KeyNull}, {K::Key, 'b'}}));
    EXPECT_EQ(pasted, (std::vector<bool>{true, true, false, false}));
}

TEST(TerminalInput, LostTerminalEndsTheWaitAtOnce) {
    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    t.Hangup();
    const auto start = Clock::now();
    InputEvent e = t.dev()->WaitInput(5000);
    EXPECT_EQ(e.kind, InputEvent::Kind::Closed);
    // 128 plus SIGHUP, which is 1: the status a shell reports for a program ended by a hangup.
    EXPECT_EQ(e.exitStatus, 129);
    EXPECT_LT(MsSince(start), 1000);
    // The closed state lasts, so a loop that waits again cannot miss it or sleep out the time.
    EXPECT_EQ(t.dev()->WaitInput(5000).kind, InputEvent::Kind::Closed);  // and again, never a key
}

TEST(TerminalInput, WaitSleepsUntilTheTimeOut) {
    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    const auto start = Clock::now();
    EXPECT_EQ(t.dev()->WaitInput(200).kind, InputEvent::Kind::None);
    EXPECT_GE(MsSince(start), 190);
    // Typed during a long wait: it comes at once.
    std::thread typist([&t] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Type only writes to the master end, so this thread can call it while the main one is
        // inside WaitInput.
        t.Type("x");
    });
    const auto typed = Clock::now();
    InputEvent e = t.dev()->WaitInput(5000);
    typist.join();
    EXPECT_EQ(e.kind, InputEvent::Kind::Key);
    EXPECT_EQ(e.key, 'x');
    EXPECT_LT(MsSince(typed), 1000);
}

TEST(TerminalInput, EndSignalsEndTheWaitWithTheirStatus) {
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGSYS, SIGIO, SIGPWR, SIGTRAP, SIGRTMIN, SIGRTMAX};
    // Reasons for the signals that cannot be sent here. The rest are still checked, and the test
    // is marked as skipped only at the very end.
    std::string unsent;
    for (int sig : signals) {
        if (const std::string why = px::test::EmulatorCannotSend(sig); !why.empty()) {
            unsent += "; " + why;
            continue;
        }
        {
            PtyTerminal t("xterm-256color");
            ASSERT_NE(t.dev(), nullptr) << t.error;
            std::thread sender([sig] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Sent to the process, not to a thread, so the kernel may run the handler on any
                // of its threads, the reader included. The wait in the main thread has to end all
                // the same.
                kill(getpid(), sig);
            });
            const auto start = Clock::now();
            InputEvent e = t.dev()->WaitInput(5000);
            sender.join();
            EXPECT_EQ(e.kind, InputEvent::Kind::Closed) << sig;
            // SIGTERM is 15, for example, so its status is 143.
            EXPECT_EQ(e.exitStatus, 128 + sig) << sig;
            EXPECT_EQ(EndingSignal(), sig);
            EXPECT_LT(MsSince(start), 1000) << sig;
        }
        // Once the device is gone the signal's old handling is back.
        struct sigaction now {};
        // With no new action given this only reads the present one. The block above has ended by
        // now, so the device is already destroyed.
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }

    // Suspend and continue are caught while the device is open, and given
    // back after; one ignored at the start stays ignored.
    for (const int sig : {SIGTSTP, SIGCONT}) {
        for (const bool ignored : {false, true}) {
            // Set before the device opens, since what it finds then decides whether it installs a
            // handler and what it gives back.
            signal(sig, ignored ? SIG_IGN : SIG_DFL);
            {
                PtyTerminal t("xterm-256color");
                ASSERT_NE(t.dev(), nullptr) << t.error;
                struct sigaction now {};
                sigaction(sig, nullptr, &now);
                if (ignored) EXPECT_EQ(now.sa_handler, SIG_IGN) << sig;
                else EXPECT_NE(now.sa_handler, SIG_DFL) << sig;
            }
            struct sigaction after {};
            sigaction(sig, nullptr, &after);
            EXPECT_EQ(after.sa_handler, ignored ? SIG_IGN : SIG_DFL) << sig;
        }
        signal(sig, SIG_DFL);
    }

    // One the program was started with ignored stays ignored.
    signal(SIGUSR1, SIG_IGN);
    {
        PtyTerminal t("xterm-256color");
        ASSERT_NE(t.dev(), nullptr) << t.error;
        kill(getpid(), SIGUSR1);
        // An ending signal would give Closed here; None shows that the ignored one had no effect.
        EXPECT_EQ(t.dev()->WaitInput(100).kind, InputEvent::Kind::None);
    }
    signal(SIGUSR1, SIG_DFL);
    // Each reason begins with "; ", so the message reads as one list.
    if (!unsent.empty()) GTEST_SKIP() << "every other signal checked" << unsent;
}

namespace {
// A frame of the medium shade, as the background pattern is.
Frame ShadeFrame(uint8_t ch = 0xB1) {
    // All 2000 cells are alike, the case where a repeat sequence saves the most.
    Frame f;
    for (auto& row : f.cells)
        for (Cell& c : row) c = Cell{ch, 0x07};
    return f;
}
// Looks for the sequence that repeats the last character, ESC [ count b. "\033[79b" counts;
// "\033[b" does not, since at least one digit is required.
bool HasRepeat(const std::string& bytes) {
    for (size_t at = bytes.find("\033["); at != std::string::npos; at = bytes.find("\033[", at + 1)) {
        size_t i = at + 2;
        while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i > at + 2 && i < bytes.size() && bytes[i] == 'b') return true;
    }
    return false;
}
}  // namespace

TEST(TerminalProbe, ASilentTerminalWaitsNoLongerAndALateAnswerIsNoKey) {
    const auto start = Clock::now();
    // An empty answer also keeps PtyTerminal from waiting for the question, so the time measured
    // is that of opening the device.
    PtyTerminal t("xterm-256color", 80, 25, "C.UTF-8", "");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    EXPECT_LT(MsSince(start), 100);  // the start does not wait for the answer
    const std::string probe = t.SettledOutput(20);
    const size_t asked = probe.find("\033[6n");
    ASSERT_NE(asked, std::string::npos);

    const auto drawn = Clock::now();
    t.dev()->Present(ShadeFrame());
    EXPECT_LT(MsSince(drawn), 60);  // at most the short wait
    const size_t before = t.OutputSize();
    // Without an answer the device cannot know whether repeats are shown, so the frame has to be
    // spelled out.
    EXPECT_FALSE(HasRepeat(After(t.SettledOutput(), asked)));

    // Much later the answer comes, between two keys: no key of its own.
    t.Type("a\033[2;5Rb");
    EXPECT_EQ(t.Keys(), (std::vector<Key>{'a', 'b'}));
    // From now on the terminal repeats.
    t.dev()->Present(ShadeFrame(0xB2));
    // The mark may fall inside the first frame if the reader had not caught up. That does no harm:
    // the first frame was just found to hold no repeat, so one seen here comes from the second.
    EXPECT_TRUE(HasRepeat(After(t.SettledOutput(), before)));
}

TEST(TerminalProbe, AnAnsweringTerminalGetsRepeatsInTheFirstFrameOnlyWhereItShowsThem) {
    // Column 5 in the answer tells the device that the terminal performs repeats, column 2 that it
    // ignores them.
    for (const char* answer : {"\033[2;5R", "\033[2;2R"}) {
        SCOPED_TRACE(testing::PrintToString(answer));
        PtyTerminal t("xterm-256color", 80, 25, "C.UTF-8", answer);
        ASSERT_NE(t.dev(), nullptr) << t.error;
        const size_t asked = t.SettledOutput(20).find("\033[6n");
        ASSERT_NE(asked, std::string::npos);
        t.dev()->Present(ShadeFrame());
        EXPECT_EQ(HasRepeat(After(t.SettledOutput(), asked)), std::string(answer) == "\033[2;5R");
        // The answer is used up by the device and never shows up as input.
        EXPECT_EQ(t.Keys(50), std::vector<Key>{});
    }
}

namespace {
// Only its address is used, as a place certain to lie in the program's own code; it must therefore
// exist as a real function.
[[gnu::noinline]] int OwnFunction(int x) { return x * 3 + 1; }
}  // namespace

TEST(TerminalCrash, AFaultInALibraryIsPlacedAtTheProgramsCallIntoIt) {
    const uintptr_t own = reinterpret_cast<uintptr_t>(&OwnFunction) + 4;
    const uintptr_t library = reinterpret_cast<uintptr_t>(&std::strlen);
    // An address already in the program comes back unchanged, and the stack pointer of 0 is not
    // needed.
    EXPECT_EQ(ProgramCodeAddress(own, 0), own);
    // A stack with a word of data and a library's address above the fault,
    // then the return address into the program.
    volatile uintptr_t stack[4] = {0x10, library, own, 0};
    // The search goes upwards word by word: 0x10 is no code, the next word is the library's, and
    // the third is the first that lies in the program.
    EXPECT_EQ(ProgramCodeAddress(library, reinterpret_cast<uintptr_t>(&stack[0])), own);
    // A stack pointer that is no stack's: nothing is read.
    EXPECT_EQ(ProgramCodeAddress(library, 8), library);
}

TEST(TerminalShutdown, RestoresTheTerminalThenPrintsTheLines) {
    // Caught before the device opens, so this file is what the device finds as standard error and
    // has to deliver to afterwards.
    CaughtFd err(STDERR_FILENO);
    PtyTerminal t("tmux-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    EXPECT_FALSE(t.ModesAsFound());  // raw while the screen is up
    t.dev()->Present(LabelledFrame());
    // Written while the screen is up, when it would spoil the picture; it must turn up on standard
    // error after the shutdown.
    std::fputs("held back\n", stderr);
    std::fflush(stderr);
    const size_t mark = t.SettledOutput().size();

    CaughtFd out(STDOUT_FILENO);
    t.dev()->Shutdown({" \xFE Thanks for Using Plix User v1.0.", "", ""});
    const std::string printed = out.Release();
    // The code page character 0xFE is converted to UTF-8, and every line gets its newline, the two
    // empty ones included.
    EXPECT_EQ(printed, " \u25A0 Thanks for Using Plix User v1.0.\n\n\n");
    EXPECT_EQ(err.Release(), "held back\n");

    EXPECT_TRUE(t.ModesAsFound());
    const std::string tail = After(t.SettledOutput(), mark);
    // Undone are the alternate screen, the mouse modes, the hidden cursor and the application
    // cursor keys.
    for (const char* reset : {"\033[?1049l", "\033[?1003l", "\033[?1000l", "\033[?1006l", "\033[?25h", "\033[?1l"})
        EXPECT_NE(tail.find(reset), std::string::npos) << testing::PrintToString(reset);
    // The colours are left plain before the screen is left.
    EXPECT_LT(tail.find("\033[m"), tail.find("\033[?1049l")) << testing::PrintToString(tail);

    // Once only: a second call sends and prints nothing.
    const size_t after = t.OutputSize();
    CaughtFd again(STDOUT_FILENO);
    t.dev()->Shutdown({"again"});
    EXPECT_EQ(again.Release(), "");
    EXPECT_EQ(t.SettledOutput().size(), after);
}

TEST(TerminalShutdown, WithoutAnAlternateScreenOursIsClearedAway) {
    PtyTerminal t("linux");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    t.dev()->Present(LabelledFrame());
    const size_t mark = t.SettledOutput().size();
    CaughtFd out(STDOUT_FILENO);
    t.dev()->Shutdown({"bye"});
    EXPECT_EQ(out.Release(), "bye\n");
    const std::string tail = After(t.SettledOutput(), mark);
    // Plain colours first, or the clear would fill the screen with the last background.
    const size_t plain = tail.find("\033[m"), clear = tail.find("\033[H\033[J");
    // Asserted first because a missing clear would be npos, and the comparison after it would pass
    // without meaning anything.
    ASSERT_NE(clear, std::string::npos) << testing::PrintToString(tail);
    EXPECT_LT(plain, clear) << testing::PrintToString(tail);
}

TEST(TerminalShutdown, DestructorRestoresWhenShutdownWasNeverCalled) {
    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    const size_t mark = t.SettledOutput().size();
    // Destroys only the device; the reader thread and both ends stay, so modes and output can
    // still be examined.
    t.CloseDevice();
    EXPECT_TRUE(t.ModesAsFound());
    EXPECT_NE(After(t.SettledOutput(), mark).find("\033[?1049l"), std::string::npos);
}

// The crash itself runs in a child process, on a pseudo-terminal the parent watches.
int CrashWriter(int fd, int sig, uintptr_t address) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "report %d %s\n", sig, address ? "at" : "nowhere");
    [[maybe_unused]] ssize_t w = write(fd, text, static_cast<size_t>(n));
    return 77;
}

TEST(TerminalCrash, RestoresTheTerminalThenLetsTheWriterReport) {
    struct Case {
        int sig;
        CrashReportWriter writer;
        int status;
        const char* report;
    } cases[] = {
        {SIGSEGV, CrashWriter, 77, "report 11 at\n"},
        {SIGFPE, CrashWriter, 77, "report 8 at\n"},
        {SIGABRT, nullptr, 128 + SIGABRT, ""},
    };
    for (const Case& c : cases) {
        int master = -1, slave = -1;
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        struct termios found {};
        tcgetattr(slave, &found);
        FILE* report = std::tmpfile();
        // The child inherits the stdio buffers, so text left in them could be written twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(master);
            // The report is looked for on the child's standard output, here a file shared with the
            // parent.
            dup2(fileno(report), STDOUT_FILENO);
            std::string error;
            auto dev = OpenTerminalDeviceOn(slave, "tmux-256color", error);
            // _exit leaves without running the exit handlers inherited from the test program.
            if (!dev) _exit(3);
            SetCrashReportWriter(c.writer);
            dev->Present(LabelledFrame());
            raise(c.sig);
            // Reached only if the signal's handler returns; status 4 would then give it away.
            _exit(4);
        }
        // Only the child holds the terminal now, so that its end shows as
        // the end of the output: all of it is read, however late it comes.
        close(slave);
        slave = -1;
        std::string out;
        int status = 0;
        for (;;) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;  // EIO: every copy of the terminal is closed
        }
        // Waited for only after the output has been read to its end. The other way round, a child
        // blocked on a full terminal buffer would never exit.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // It has to exit by itself, not be killed by the signal, or there would be no exit status
        // to compare.
        ASSERT_TRUE(WIFEXITED(status)) << c.sig;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.sig;

        // The reset comes after the screen was drawn.
        const size_t drawn = out.rfind("Row24");
        ASSERT_NE(drawn, std::string::npos) << c.sig;
        const std::string tail = out.substr(drawn);
        for (const char* reset : {"\033[?1003l", "\033[?1049l", "\033[?25h", "\033[?1l", "\033[m"})
            EXPECT_NE(tail.find(reset), std::string::npos) << c.sig << " " << testing::PrintToString(reset);
        struct termios now {};
        tcgetattr(master, &now);  // the pair shares its modes
        EXPECT_EQ(now.c_lflag, found.c_lflag) << c.sig;
        EXPECT_EQ(now.c_iflag, found.c_iflag) << c.sig;

        // The child wrote through the same open file, so the shared offset stands behind its
        // report.
        std::rewind(report);
        std::string written;
        for (int ch; (ch = std::fgetc(report)) != EOF;) written.push_back(static_cast<char>(ch));
        EXPECT_EQ(written, c.report) << c.sig;
        std::fclose(report);
        close(master);
    }
}

TEST(TerminalDevice, NoTerminalTypeIsAOneLineErrorAndTouchesNothing) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios found {};
    tcgetattr(slave, &found);
    for (const char* term : {"", "no-such-terminal-xyz", "dumb"}) {
        std::string error;
        EXPECT_EQ(OpenTerminalDeviceOn(slave, term, error), nullptr) << term;
        EXPECT_FALSE(error.empty()) << term;
        EXPECT_EQ(error.find('\n'), std::string::npos) << term;
        struct pollfd p {master, POLLIN, 0};
        // Nothing readable on the master within 50 ms means that the refusal sent no byte to the
        // terminal.
        EXPECT_EQ(poll(&p, 1, 50), 0) << term << ": something was sent";
        struct termios now {};
        tcgetattr(slave, &now);
        EXPECT_EQ(now.c_lflag, found.c_lflag) << term;
    }
    // A hostile type: escaped as every outside text is, and named unknown however long.
    const std::string longType(5000, 'x');
    const struct {
        std::string term, error;
    } hostile[] = {
        {"xterm\033]0;X\a", "plixcfg: terminal type \"xterm\\x1b]0;X\\x07\" is not known to terminfo"},
        {longType, "plixcfg: terminal type \"" + std::string(80, 'x') + "...\" is not known to terminfo"},
    };
    for (const auto& h : hostile) {
        std::string error;
        EXPECT_EQ(OpenTerminalDeviceOn(slave, h.term, error), nullptr);
        EXPECT_EQ(error, h.error);
    }
    // Not a terminal at all.
    const int file = open("/dev/null", O_RDWR);
    std::string error;
    EXPECT_EQ(OpenTerminalDeviceOn(file, "xterm-256color", error), nullptr);
    EXPECT_FALSE(error.empty());
    close(file);
    // And after all that a terminal still opens.
    PtyTerminal t("xterm-256color");
    EXPECT_NE(t.dev(), nullptr) << t.error;
    close(master);
    close(slave);
}

TEST(TerminalDevice, ClockAndMemory) {
    // Fixed instants in fixed zones: the last second of a year, and the
    // same day seen from a zone where the next year has begun.
    const char* const oldTz = std::getenv("TZ");
    // Copied now, because the pointer from getenv may not outlive the setenv calls below.
    const std::string savedTz = oldTz ? oldTz : "";
    struct Case {
        const char* tz;
        time_t seconds;
        long nanoseconds;
        const char* date;
        const char* time;
        int millisecond;
    } cases[] = {
        {"UTC0", 1798761599, 999999999, "Thursday December 31, 2026", "11:59:59 p.m.", 999},
        {"XYZ-13", 1798714800, 0, "Friday January 1, 2027", "0:00:00 a.m.", 0},
        {"XYZ+5", 1798714800, 500000000, "Thursday December 31, 2026", "6:00:00 a.m.", 500},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        struct timespec ts {};
        ts.tv_sec = c.seconds;
        ts.tv_nsec = c.nanoseconds;
        const DateTime d = LocalDateTime(ts);
        EXPECT_EQ(DateText(d.year, d.month, d.day, d.dayOfWeek), c.date) << c.tz;
        EXPECT_EQ(TimeText(d.hour, d.minute, d.second), c.time) << c.tz;
        // Nanoseconds are cut, not rounded: 999999999 gives 999, never 1000, which would need a
        // carry into the next second.
        EXPECT_EQ(d.millisecond, c.millisecond) << c.tz;
    }
    // An unset TZ and an empty one mean different zones, so a variable that was not there is
    // removed again.
    if (oldTz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    PtyTerminal t("xterm-256color");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    const DateTime d = t.dev()->Now();
    EXPECT_GE(d.millisecond, 0);
    EXPECT_LT(d.millisecond, 1000);
    EXPECT_GT(t.dev()->FreeMemory(), 0u);
    const LockStates locks = t.dev()->Locks();  // a pty is no virtual console
    EXPECT_FALSE(locks.caps || locks.num || locks.scroll);
}

}  // namespace
