// The terminal harness against small children of its own: this executable
// run with HARNESS_CHILD set, or /bin/sh.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "vterm_harness.h"

using namespace e2e;

namespace {

// Child "keys": raw mode, and every read shown as hex on a cleared row 1.
// HARNESS_SETUP is written first (modes to ask the terminal for).
[[noreturn]] void KeysChild() {
    // Sent before the first read, so the terminal has the modes by the time the test sends a key
    // or mouse event.
    if (const char* setup = std::getenv("HARNESS_SETUP")) (void)!write(1, setup, std::strlen(setup));
    termios t;
    tcgetattr(0, &t);
    // Raw mode turns off echo, line buffering and signal keys, and leaves a carriage return as it
    // is. Enter therefore arrives as 0d at once, and Ctrl-C as the byte 03 instead of an
    // interrupt.
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
    for (;;) {
        unsigned char buf[256];
        ssize_t n = read(0, buf, sizeof buf);
        // End of input or an error means the terminal is gone. _exit leaves without running static
        // destructors, which matters because this runs while statics are still being set up.
        if (n <= 0) _exit(1);
        // Home, then clear, so a short key leaves no tail of a longer one before it.
        std::string out = "\x1b[H\x1b[2J";
        for (ssize_t i = 0; i < n; ++i) {
            // Room for a blank, two digits and the closing zero. The first byte gets no blank, so
            // Up reads "1b 5b 41" from column 1.
            char hex[4];
            std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", buf[i]);
            out += hex;
        }
        (void)!write(1, out.data(), out.size());
    }
}

// Initialised before main, so a child started with HARNESS_CHILD=keys goes into KeysChild, which
// does not return, and never gets to run the tests. In the test process itself this is just 0.
const int kChildMode = [] {
    if (const char* mode = std::getenv("HARNESS_CHILD"); mode && std::string(mode) == "keys") KeysChild();
    return 0;
}();

TermOptions Shell(const std::string& script) { return TermOptions{{"/bin/sh", "-c", script}, {}, {}, 80, 25}; }

TermOptions KeysChildOptions(const std::string& setup = "") {
#ifdef PX_TEST_EMULATOR_PATH
    // Emulated, this file is the target's: the emulator runs it again (the
    // emulator answers for /proc/self/exe with the emulated file).
    char self[4096] = {};
    // readlink adds no closing zero; the zeroed buffer, read one byte short, supplies it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) std::abort();
    TermOptions o{{PX_TEST_EMULATOR_PATH, self}, {}, {{"HARNESS_CHILD", "keys"}}, 80, 25};
#else
    TermOptions o{{"/proc/self/exe"}, {}, {{"HARNESS_CHILD", "keys"}}, 80, 25};
#endif
    if (!setup.empty()) o.env["HARNESS_SETUP"] = setup;
    return o;
}

TEST(Harness, CellsGiveGlyphCodePageByteAndPcColours) {
    // The first cell has colour 16 on 248, PC colours 0 and 7. The second has 19 on 34, PC colours
    // 1 and 2, which reverse video swaps to 2 and 1. The octal bytes are UTF-8 for ▒ and ·. cat
    // then keeps the child alive and waiting for input, so that Settle can succeed.
    TermSession t(Shell("printf '\\033[38;5;16;48;5;248mA\\033[7;38;5;19;48;5;34mR\\033[0m\\342\\226\\222\\302\\267\\n'; exec cat"));
    ASSERT_TRUE(t.Settle());
    const Cell a = t.CellAt(1, 1);
    EXPECT_EQ(a.text, "A");
    EXPECT_EQ(a.cp437, 'A');
    EXPECT_EQ(a.fg, 16);
    EXPECT_EQ(a.bg, 248);
    EXPECT_EQ(t.PcFg(1, 1), 0);
    EXPECT_EQ(t.PcBg(1, 1), 7);
    // Reverse video shows the background colour in the glyph.
    EXPECT_TRUE(t.CellAt(2, 1).reverse);
    EXPECT_EQ(t.PcFg(2, 1), 2);
    EXPECT_EQ(t.PcBg(2, 1), 1);
    EXPECT_EQ(t.CellAt(3, 1).text, "▒");
    EXPECT_EQ(t.CellAt(3, 1).cp437, 0xB1);
    // After the reset the cell has the terminal's default colour, given as -1 both as a palette
    // number and as a PC colour.
    EXPECT_EQ(t.CellAt(3, 1).fg, -1);
    EXPECT_EQ(t.PcFg(3, 1), -1);
    EXPECT_EQ(t.CellAt(4, 1).cp437, 0xFA);
    EXPECT_EQ(t.CellAt(5, 1).text, " ");
    EXPECT_EQ(t.CellAt(5, 1).cp437, 0x20);
    EXPECT_EQ(t.RowText(1), "AR▒·");
    // With columns given, trailing blanks are kept: columns 2 to 6 are three glyphs and two
    // blanks. The whole row above comes without them.
    EXPECT_EQ(t.RowText(1, 2, 6), "R▒·  ");
}

TEST(Harness, CodePageTableRoundTrips) {
    // An int counter, because a uint8_t would wrap to 0 and never reach 256. The space is left out
    // here and checked on its own below.
    for (int b = 1; b < 256; ++b) {
        if (b == 0x20) continue;
        EXPECT_EQ(Cp437FromUnicode(UnicodeFromCp437(uint8_t(b))), b) << "byte " << b;
    }
    EXPECT_EQ(Cp437FromUnicode(' '), 0x20);
    EXPECT_EQ(Cp437FromUnicode(0x2588), 0xDB);  // █
    EXPECT_EQ(Cp437FromUnicode(0x263A), 0x01);  // ☺
    EXPECT_EQ(Cp437FromUnicode(0x20AC), -1);    // € is not in the code page
    // The position in the table is the PC colour: 124 stands at index 4, so PcColour(124) must be
    // 4. Palette numbers outside the table, such as 7, give -1.
    const int palette[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcColour(palette[pc]), pc);
    EXPECT_EQ(PcColour(7), -1);
    EXPECT_EQ(PcColour(-1), -1);
}

TEST(Harness, KeysReachTheChildAsTheTerminalSendsThem) {
    struct Case {
        const char* name;
        void (*send)(TermSession&);
        // What the child shows for one read, so the whole sequence has to arrive together.
        // Ctrl-Left, for one, is ESC [ 1 ; 5 D, where 5 is the code for Ctrl.
        const char* bytes;
    };
    const Case cases[] = {
        {"Enter", [](TermSession& t) { t.Press(TermKey::Enter); }, "0d"},
        {"Esc", [](TermSession& t) { t.Press(TermKey::Esc); }, "1b"},
        {"Tab", [](TermSession& t) { t.Press(TermKey::Tab); }, "09"},
        {"Shift-Tab", [](TermSession& t) { t.Press(TermKey::ShiftTab); }, "1b 5b 5a"},
        {"Backspace", [](TermSession& t) { t.Press(TermKey::Backspace); }, "7f"},
        {"Up", [](TermSession& t) { t.Press(TermKey::Up); }, "1b 5b 41"},
        {"Down", [](TermSession& t) { t.Press(TermKey::Down); }, "1b 5b 42"},
        {"Right", [](TermSession& t) { t.Press(TermKey::Right); }, "1b 5b 43"},
        {"Left", [](TermSession& t) { t.Press(TermKey::Left); }, "1b 5b 44"},
        {"Ctrl-Left", [](TermSession& t) { t.Press(TermKey::CtrlLeft); }, "1b 5b 31 3b 35 44"},
        {"Ctrl-Right", [](TermSession& t) { t.Press(TermKey::CtrlRight); }, "1b 5b 31 3b 35 43"},
        {"Home", [](TermSession& t) { t.Press(TermKey::Home); }, "1b 5b 48"},
        {"End", [](TermSession& t) { t.Press(TermKey::End); }, "1b 5b 46"},
        {"PgUp", [](TermSession& t) { t.Press(TermKey::PgUp); }, "1b 5b 35 7e"},
        {"PgDn", [](TermSession& t) { t.Press(TermKey::PgDn); }, "1b 5b 36 7e"},
        {"Ins", [](TermSession& t) { t.Press(TermKey::Ins); }, "1b 5b 32 7e"},
        {"Del", [](TermSession& t) { t.Press(TermKey::Del); }, "1b 5b 33 7e"},
        {"F1", [](TermSession& t) { t.Press(TermKey::F1); }, "1b 4f 50"},
        {"F4", [](TermSession& t) { t.Press(TermKey::F4); }, "1b 4f 53"},
        {"F5", [](TermSession& t) { t.Press(TermKey::F5); }, "1b 5b 31 35 7e"},
        {"F10", [](TermSession& t) { t.Press(TermKey::F10); }, "1b 5b 32 31 7e"},
        {"Alt-D", [](TermSession& t) { t.Alt('d'); }, "1b 64"},
        {"Ctrl-C", [](TermSession& t) { t.Ctrl('c'); }, "03"},
        {"typed text", [](TermSession& t) { t.Type("é"); }, "c3 a9"},
        // No mouse mode asked for: the terminal sends nothing, the row keeps the last key.
        {"mouse without reporting", [](TermSession& t) { t.MouseMove(3, 4); t.Click(Button::Left, 3, 4); }, "c3 a9"},
    };
    TermSession t(KeysChildOptions());
    ASSERT_TRUE(t.Settle());
    const auto start = std::chrono::steady_clock::now();
    // One child serves all cases, in this order: the mouse case sends nothing and expects the
    // bytes of the text typed just before it. Settling after each key keeps two keys from being
    // joined in one read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(t);
        ASSERT_TRUE(t.Settle());
        EXPECT_EQ(t.RowText(1), c.bytes);
    }
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu keys in %.1f ms (one Esc delay included)\n", std::size(cases), ms);
}

TEST(Harness, MouseEventsFollowTheProtocolTheChildAskedFor) {
    struct Case {
        const char* setup;
        // With mode 1006 the report is text, ESC [ < 35 ; 10 ; 5 M, where 35 is 32 for motion plus
        // 3 for no button. Without it, ESC [ M is followed by three bytes, each 32 more than its
        // value: 35 gives 43 hex, 10 gives 2a and 5 gives 25.
        const char* move;   // motion to column 10, row 5
        // The right button is 2, sent as the digit 32 hex in the text form and as 32 + 2 = 22 hex
        // in the other.
        const char* press;  // right button pressed there
    };
    const Case cases[] = {
        {"\x1b[?1003h\x1b[?1006h", "1b 5b 3c 33 35 3b 31 30 3b 35 4d", "1b 5b 3c 32 3b 31 30 3b 35 4d"},
        {"\x1b[?1003h", "1b 5b 4d 43 2a 25", "1b 5b 4d 22 2a 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup + 2);
        // A new terminal for each case, because mode 1006 from the first would otherwise still be
        // on in the second.
        TermSession t(KeysChildOptions(c.setup));
        ASSERT_TRUE(t.Settle());
        t.MouseMove(10, 5);
        ASSERT_TRUE(t.Settle());
        EXPECT_EQ(t.RowText(1), c.move);
        // No position is passed: the press is reported where MouseMove left the pointer.
        t.MouseButton(Button::Right, true);
        ASSERT_TRUE(t.Settle());
        EXPECT_EQ(t.RowText(1), c.press);
    }
}

TEST(Harness, CountsBytesAndBells) {
    TermSession t(Shell("printf '12345\\a\\a'; exec cat"));
    ASSERT_TRUE(t.Settle());
    // Five digits and two bells; a bell counts as a byte although it fills no cell.
    EXPECT_EQ(t.BytesWritten(), 7u);
    EXPECT_EQ(t.Bells(), 2);
    t.Mark();
    t.Type("ab");  // echoed by the tty
    t.Press(TermKey::Enter);
    ASSERT_TRUE(t.Settle());
    EXPECT_EQ(t.BytesSinceMark(), 8u);  // "ab\r\n" echoed, then cat's "ab\r\n"
    EXPECT_EQ(t.BytesWritten(), 15u);
    // The echo continues row 1 after 12345, so row 2 holds only cat's copy.
    EXPECT_EQ(t.RowText(2), "ab");
}

TEST(Harness, WaitsForTextAndGivesUpInTime) {
    TermSession t(Shell("sleep 0.1; printf 'late\\033[4 q'; exec cat"));
    EXPECT_TRUE(t.WaitForText("late", 1, 3s));
    // Columns count from 1, so after four letters the cursor is in column 5. The sequence after
    // them asks for a steady underline cursor, which is reported as shape 2.
    EXPECT_EQ(t.CursorCol(), 5);
    EXPECT_EQ(t.CursorRow(), 1);
    EXPECT_EQ(t.CursorShape(), 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.WaitForText("never", 0, 100ms));
    // The wait was 100 ms; the wider limit allows for a slow machine and still catches a wait that
    // ignores its timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(Harness, BusyChildNeverSettlesAndIsKilledAtTheEnd) {
    // Declared outside the block because it is needed after the session is destroyed.
    pid_t pid;
    {
        // This loop never waits for input, so neither Settle nor WaitForExit can end other than by
        // its timeout.
        TermSession t(Shell("while :; do :; done"));
        pid = t.pid();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(t.Settle(150ms));
        EXPECT_EQ(t.WaitForExit(50ms), kTimedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_TRUE(t.Running());
    }
    // A killed process keeps its /proc entry until it is reaped, so this checks that the
    // destructor both killed the child and waited for it.
    EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0);
}

TEST(Harness, ResizeReachesTheChild) {
    // The loop goes back to reading after the trap has run, which keeps the shell alive for the
    // checks that follow.
    TermSession t(Shell("trap 'stty size' WINCH; while :; do read x; done"));
    ASSERT_TRUE(t.Settle());
    t.Resize(100, 30);
    // stty prints rows before columns, the reverse of the order Resize takes them in.
    EXPECT_TRUE(t.WaitForText("30 100", 0, 3s)) << t.ScreenText();
    EXPECT_EQ(t.cols(), 100);
    EXPECT_EQ(t.CellAt(100, 30).text, " ");
}

TEST(Harness, ExitStatus) {
    struct Case {
        const char* script;
        int status;
    };
    // A child ended by a signal gives the negative signal number, so SIGTERM, 15, is -15 and
    // cannot be confused with an exit code.
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", -15}}) {
        SCOPED_TRACE(c.script);
        TermSession t(Shell(c.script));
        EXPECT_EQ(t.WaitForExit(), c.status);
        EXPECT_FALSE(t.Running());
    }
}

TEST(Harness, NormalScreenAfterTheAlternateOneIsLeft) {
    // Leaving the alternate screen brings back the old text and cursor, so "after" lands on row 2
    // and ALT is gone. The pause makes "last" arrive separately, right before the exit, where
    // output still unread could be lost.
    TermSession t(Shell("printf 'before\\n\\033[?1049hALT\\033[?1049lafter\\n'; sleep 0.05; printf 'last'"));
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_FALSE(t.AltScreen());
    EXPECT_EQ(t.ScreenText(), "before\nafter\nlast");
}

TEST(Harness, ReportsWhatTheChildLeftSwitchedOn) {
    struct Case {
        const char* script;
        // Compared as a whole, wording and order included; empty when everything was put back.
        // Mode 25 is on by default, so it is reported when left reset, the others when left set.
        std::string problems;
    };
    const Case cases[] = {
        {"printf '\\033[?1049h\\033[?25l\\033[?1000;1006h\\033='",
         "alternate screen on; cursor hidden; mouse reporting on; mode ?1000 left set; mode ?1006 left set; "
         "mode ?1049 left set; mode ?25 left reset; application keypad left on"},
        {"printf '\\033[?1049h\\033[?25l\\033[?1003;1006h\\033=\\033[?1003;1006l\\033[?25h\\033>\\033[?1049l'", ""},
        {"stty raw -echo", "tty modes not restored"},
        {"s=$(stty -g); stty raw -echo; stty \"$s\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TermSession t(Shell(c.script));
        EXPECT_EQ(t.WaitForExit(), 0);
        EXPECT_EQ(t.UnrestoredState(), c.problems);
    }
}

TEST(Harness, TracksDecModesAcrossSplitWrites) {
    // The pauses cut one sequence inside its number and another before its final letter, so the
    // tracker must carry the unfinished part over to the next read.
    TermSession t(Shell("printf '\\033[?10'; sleep 0.05; printf '03h\\033[?1003'; sleep 0.05; printf 'l\\033[?25l'"));
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_EQ(t.DecMode(1003), false);
    EXPECT_EQ(t.DecMode(25), false);
    // A mode the child never mentioned has no value, which differs from false, a mode it switched
    // off.
    EXPECT_EQ(t.DecMode(1049), std::nullopt);
}

TEST(Harness, ChildRunsInTheGivenDirectoryAndEnvironment) {
    ScratchDir dir;
    // ${HOME-unset} prints "unset" only if HOME does not exist, not if it is empty, so it tells
    // removal from clearing. TERM and LC_ALL are not set by this test and show what the harness
    // supplies.
    TermOptions o = Shell("printf '%s|%s|%s|%s' \"$(pwd)\" \"$TERM\" \"$LC_ALL\" \"${HOME-unset}\"");
    o.cwd = dir.path();
    // A null value takes the variable out of the child's environment.
    o.env["HOME"] = std::nullopt;
    TermSession t(std::move(o));
    EXPECT_EQ(t.WaitForExit(), 0);
    // The fixed part is 29 characters, so on an 80-column row the folder's path may have up to 51.
    EXPECT_EQ(t.RowText(1), dir.path().string() + "|xterm-256color|C.UTF-8|unset");
}

TEST(Harness, ScratchDirAndFileBytes) {
    std::filesystem::path kept;
    {
        ScratchDir dir;
        kept = dir.path();
        // The explicit length keeps the zero byte and what follows it; without it the string would
        // end after "a".
        const std::string bytes("a\0b\xff", 4);
        WriteFileBytes(dir / "f.bin", bytes);
        EXPECT_EQ(ReadFileBytes(dir / "f.bin"), bytes);
        EXPECT_EQ(ReadFileBytes(dir / "missing"), std::nullopt);
        std::filesystem::create_directory(dir / "locked");
        WriteFileBytes(dir / "locked" / "g", "x");
        // Without write permission on the folder, an ordinary user cannot delete g from it, so
        // ScratchDir has to cope with that to remove everything.
        std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
