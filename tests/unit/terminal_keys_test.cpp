/*
 * Checks in two stages how the bytes a terminal sends become keys, mouse events, pasted text and
 * cursor reports. The first drives KeyDecoder by itself on a made-up clock: Feed hands over bytes
 * with the time they came, Expire settles what has waited too long, and Next is called until it
 * returns false. Decode runs that cycle for the table tests, while the tests about deadlines and
 * cursor reports make the calls themselves. The second types the bytes into a PtyTerminal opened
 * for a named terminal type and looks at what comes out of the library, which needs real time for
 * a lone Esc.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal_pty.h"

namespace {

DecodedInput Out(Key k) { return DecodedInput::OfKey(k); }
// The second argument marks the key as pasted, so the tables can tell a pasted 'a' from a typed
// one.
DecodedInput Pasted(Key k) { return DecodedInput::OfKey(k, true); }
// Coordinates count from 0, though both mouse encodings send the top left cell as 1, 1.
DecodedInput M(MouseAction a, int x, int y) { return DecodedInput::OfMouse(a, x, y); }
const DecodedInput PasteOver = DecodedInput::EndOfPaste();

// Between reads: the Esc time-out passes, or the much longer paste time-out.
const std::string Wait = "<wait>";
// Both waits are recognised by comparing text, so a table row cannot feed these exact strings as
// input.
const std::string LongWait = "<long wait>";

// Plays the reads through one decoder and returns its output in order. Output is drained after
// each step and state carries over, so a sequence may begin in one read and end in a later one.
std::vector<DecodedInput> Decode(const std::vector<std::string>& reads) {
    // What a terminal's description adds: its Ctrl-Left, and the Linux
    // console's Shift-Tab.
    KeyDecoder d({{"\033[1;5D", KeyCtrlLeft}, {"\033\t", KeyShiftTab}, {"\033[25~", KeyF10}});
    std::vector<DecodedInput> out;
    // No real time passes: the decoder knows only the times it is given, so the tables run at once
    // and give the same result on a slow machine.
    int64_t now = 1000;
    for (const std::string& r : reads) {
        if (r == Wait || r == LongWait) {
            // A read at 1000 leaves the clock at 1001, so a wait of 50 ms calls Expire at 1051,
            // past the deadline of 1050.
            now += r == Wait ? KeyDecoder::EscTimeoutMs : KeyDecoder::PasteTimeoutMs;
            d.Expire(now);
        } else {
            d.Feed(r, now);
            // Reads in a row are 1 ms apart, near enough for a split sequence to be joined:
            // "\033[", "1", "~" come at 1000, 1001 and 1002.
            now += 1;
        }
        for (DecodedInput o; d.Next(o);) out.push_back(o);
    }
    return out;
}

// Builds an X10 mouse report: three bytes after the prefix, each offset by 32 to stay clear of the
// control codes, with coordinates also moved from 0-based to 1-based. X10(0, 0, 0) ends in a space
// and "!!"; column 150 becomes byte 183, which is not ASCII and must not be taken for part of a
// character.
std::string X10(int button, int x, int y) {
    return std::string("\033[M") + char(32 + button) + char(33 + x) + char(33 + y);
}

// Many rows end in a plain letter, which shows that the decoder dropped exactly the bytes before
// it and no more. After a time-out a lone Esc is a key, but a longer unfinished start such as
// "\033O" or "\033[1" is dropped. Another Esc or a control code ends an unfinished CSI sequence
// and still counts itself: "\033[1\r" gives Enter.
TEST(KeyDecoder, TurnsReadsIntoKeys) {
    struct Row {
        const char* what;
        std::vector<std::string> reads;
        // The rows below split some literals, as in "\xa4" "a", because a hex escape would
        // otherwise take the letter as another digit. The row with "\0" passes a length of 5, as
        // the string would otherwise end at that first byte.
        std::vector<DecodedInput> out;
    } rows[] = {
        {"printable", {"a ~"}, {Out('a'), Out(' '), Out('~')}},
        {"backspace as DEL and ^H", {"\x7f\b"}, {Out(KeyBackspace), Out(KeyBackspace)}},
        {"enter as CR and LF, tab", {"\r\n\t"}, {Out(KeyEnter), Out(KeyEnter), Out(KeyTab)}},
        {"other control codes and non-ASCII", {std::string("\0\x01\x03\x1a\x1f", 5) + "\xc3\xa4\xe2\x94\x80"}, {}},
        {"a character cut by the read", {"\xc3", "\xa4" "a"}, {Out('a')}},
        {"bytes that begin no character", {"\xff\x80\xc0" "a"}, {Out('a')}},
        {"cursor keys in both modes", {"\033[A\033OB\033[C\033OD"},
         {Out(KeyUp), Out(KeyDown), Out(KeyRight), Out(KeyLeft)}},
        {"many keys in one read", {"\033[B\033[B\033[Bx"}, {Out(KeyDown), Out(KeyDown), Out(KeyDown), Out('x')}},
        {"what the description adds", {"\033[1;5D\033\t\033[25~"}, {Out(KeyCtrlLeft), Out(KeyShiftTab), Out(KeyF10)}},
        {"Esc alone", {"\033", Wait}, {Out(KeyEsc)}},
        {"Esc Esc in one read is two Esc keys", {"\033\033", Wait}, {Out(KeyEsc), Out(KeyEsc)}},
        {"Esc Esc Esc in one read", {"\033\033\033", Wait}, {Out(KeyEsc), Out(KeyEsc), Out(KeyEsc)}},
        {"Esc then a sequence in one read", {"\033\033[A"}, {Out(KeyEsc), Out(KeyUp)}},
        {"Alt-D, Alt-E either case", {"\033d\033D\033e\033E"},
         {Out(KeyAltD), Out(KeyAltD), Out(KeyAltE), Out(KeyAltE)}},
        {"Esc, then d after the time-out", {"\033", Wait, "d"}, {Out(KeyEsc), Out('d')}},
        {"Alt with other keys is dropped", {"\033x\0331\033\r\033\xc3\xa4" "a"}, {Out('a')}},
        {"unknown CSI sequence dropped whole", {"\033[99za"}, {Out('a')}},
        {"CSI with private and intermediate bytes", {"\033[?1;2 qb"}, {Out('b')}},
        {"CSI split over reads", {"\033[", "1", "~"}, {Out(KeyHome)}},
        {"CSI cut short by the time-out, then a key", {"\033[1", Wait, "5"}, {Out('5')}},
        {"half a mouse report, then a key", {"\033[<0;1", Wait, "k"}, {Out('k')}},
        {"CSI cut short by another Esc", {"\033[1\033d"}, {Out(KeyAltD)}},
        {"CSI cut short by a control code", {"\033[1\r"}, {Out(KeyEnter)}},
        {"a long run of garbage parameters", {"\033[" + std::string(300, '1') + "zq"}, {Out('q')}},
        {"Linux console form", {"\033[[A\033[[Zc"}, {Out(KeyF1), Out('c')}},
        {"SS3 form", {"\033Oxc"}, {Out('c')}},
        {"Esc O timed out", {"\033O", Wait, "c"}, {Out('c')}},
        {"time-outs alone", {Wait, Wait}, {}},
    };
    // Whole vectors are compared, so a surplus output fails a row just as a missing or misplaced
    // one does.
    for (const Row& r : rows) EXPECT_EQ(Decode(r.reads), r.out) << r.what;
}

// In the button number, 0 is left, 2 is right, 32 is added for motion and 64 and 65 are the wheel.
// X10 shows a release as button 3, SGR by a final m instead of M. The modifier values 4 and 16 do
// not change the action. The middle button, the sideways wheel and SGR reports without exactly
// three numbers give nothing, yet are consumed whole, as the 'z' after them shows.
TEST(KeyDecoder, MouseReportsInBothEncodings) {
    struct Row {
        const char* what;
        std::vector<std::string> reads;
        std::vector<DecodedInput> out;
    } rows[] = {
        {"X10 press, release, motion", {X10(0, 0, 0) + X10(3, 5, 6) + X10(35, 79, 24)},
         {M(MouseAction::LeftPress, 0, 0), M(MouseAction::Release, 5, 6), M(MouseAction::Move, 79, 24)}},
        {"X10 right button, dragging", {X10(2, 1, 2) + X10(32, 3, 4)},
         {M(MouseAction::RightPress, 1, 2), M(MouseAction::Move, 3, 4)}},
        {"X10 wheel", {X10(64, 1, 1) + X10(65, 1, 1)}, {M(MouseAction::WheelUp, 1, 1), M(MouseAction::WheelDown, 1, 1)}},
        {"X10 middle button and sideways wheel", {X10(1, 1, 1) + X10(66, 1, 1) + "z"}, {Out('z')}},
        {"X10 far right, beyond ASCII", {X10(0, 150, 3)}, {M(MouseAction::LeftPress, 150, 3)}},
        {"X10 split over reads", {"\033[M ", "!!"}, {M(MouseAction::LeftPress, 0, 0)}},
        {"X10 cut short", {"\033[M ", Wait, "q"}, {Out('q')}},
        {"SGR press and release", {"\033[<0;11;3M\033[<0;11;3m"},
         {M(MouseAction::LeftPress, 10, 2), M(MouseAction::Release, 10, 2)}},
        {"SGR motion and right button", {"\033[<35;90;27M\033[<2;51;15M"},
         {M(MouseAction::Move, 89, 26), M(MouseAction::RightPress, 50, 14)}},
        {"SGR wheel", {"\033[<64;5;6M\033[<65;5;6M"}, {M(MouseAction::WheelUp, 4, 5), M(MouseAction::WheelDown, 4, 5)}},
        {"SGR with modifiers held", {"\033[<16;1;1M\033[<4;1;1M"},
         {M(MouseAction::LeftPress, 0, 0), M(MouseAction::LeftPress, 0, 0)}},
        {"SGR malformed", {"\033[<0;5M\033[<;1;1M\033[<1;2;3;4Mz"}, {Out('z')}},
    };
    for (const Row& r : rows) EXPECT_EQ(Decode(r.reads), r.out) << r.what;
}

// Between the paste markers no byte acts as a key. Whatever is not printable ASCII becomes one
// KeyNull per character, so the reader learns that something was refused: Esc, d, Tab gives
// KeyNull, 'd', KeyNull. PasteOver comes once at the end, also when the end marker never arrives
// and the paste time-out closes the paste.
TEST(KeyDecoder, PasteIsTextNeverKeys) {
    struct Row {
        const char* what;
        std::vector<std::string> reads;
        std::vector<DecodedInput> out;
    } rows[] = {
        {"text, a newline refused", {"\033[200~ab\r\033[201~"},
         {Pasted('a'), Pasted('b'), Pasted(KeyNull), PasteOver}},
        {"keys inside are text too", {"\033[200~\033d\t\033[201~x"},
         {Pasted(KeyNull), Pasted('d'), Pasted(KeyNull), PasteOver, Out('x')}},
        {"a character beyond ASCII is one refusal", {"\033[200~\xc3\xa9\033[201~"}, {Pasted(KeyNull), PasteOver}},
        {"the end marker split over reads", {"\033[200~ab\033[20", "1~c"},
         {Pasted('a'), Pasted('b'), PasteOver, Out('c')}},
        {"a character split over reads", {"\033[200~\xc3", "\xa9z\033[201~"},
         {Pasted(KeyNull), Pasted('z'), PasteOver}},
        {"the end never comes", {"\033[200~ab", LongWait, "c"}, {Pasted('a'), Pasted('b'), PasteOver, Out('c')}},
        {"an end marker alone is dropped", {"\033[201~c"}, {Out('c')}},
    };
    for (const Row& r : rows) EXPECT_EQ(Decode(r.reads), r.out) << r.what;
}

// Deadline tells a caller how long it may sleep before it has to call Expire; -1 means that
// nothing is waiting.
TEST(KeyDecoder, SettlesWhatWaitsAtItsDeadline) {
    KeyDecoder d;
    EXPECT_EQ(d.Deadline(), -1);
    d.Feed("\033", 100);
    EXPECT_EQ(d.Deadline(), 100 + KeyDecoder::EscTimeoutMs);
    // The edge is exact: with Esc read at 100, nothing is settled at 149 and the key is there at
    // 150.
    d.Expire(149);
    EXPECT_FALSE(d.HasOutput());
    d.Expire(150);
    DecodedInput o;
    ASSERT_TRUE(d.Next(o));
    EXPECT_EQ(o, Out(KeyEsc));
    EXPECT_EQ(d.Deadline(), -1);

    // The time-out runs from the first byte of the sequence, not the last.
    d.Feed("\033[", 200);
    // The deadline stays at 250 and does not move to 290, so bytes that trickle in cannot put it
    // off.
    d.Feed("1", 240);
    EXPECT_EQ(d.Deadline(), 200 + KeyDecoder::EscTimeoutMs);
    // What is left after a whole key waits from the read it came with.
    d.Feed("~x\033", 260);
    EXPECT_EQ(d.Deadline(), 260 + KeyDecoder::EscTimeoutMs);
    ASSERT_TRUE(d.Next(o));
    EXPECT_EQ(o, Out(KeyHome));
    ASSERT_TRUE(d.Next(o));
    EXPECT_EQ(o, Out('x'));
    // The trailing Esc is still undecided, so it must not show up yet.
    EXPECT_FALSE(d.Next(o));

    // Inside a paste the wait is the paste's.
    KeyDecoder p;
    p.Feed("\033[200~a", 0);
    EXPECT_EQ(p.Deadline(), KeyDecoder::PasteTimeoutMs);
}

// ---- Through the library, on a pseudo-terminal of each type ----------------

struct Typed {
    // Ends at the first zero byte, so a NUL key cannot be listed in this form.
    const char* bytes;
    Key key;
};

// What terminals send, whatever their description says: every one must
// arrive under every terminal type.
const Typed EveryTerminal[] = {
    {"\033OP", KeyF1}, {"\033OQ", KeyF2}, {"\033OR", KeyF3}, {"\033OS", KeyF4},
    {"\033[11~", KeyF1}, {"\033[12~", KeyF2}, {"\033[13~", KeyF3}, {"\033[14~", KeyF4},
    {"\033[[A", KeyF1}, {"\033[[B", KeyF2}, {"\033[[C", KeyF3}, {"\033[[D", KeyF4}, {"\033[[E", KeyF5},
    {"\033[15~", KeyF5}, {"\033[17~", KeyF6}, {"\033[18~", KeyF7}, {"\033[19~", KeyF8},
    {"\033[20~", KeyF9}, {"\033[21~", KeyF10},
    {"\033[A", KeyUp}, {"\033[B", KeyDown}, {"\033[C", KeyRight}, {"\033[D", KeyLeft},
    {"\033OA", KeyUp}, {"\033OB", KeyDown}, {"\033OC", KeyRight}, {"\033OD", KeyLeft},
    {"\033[1~", KeyHome}, {"\033[H", KeyHome}, {"\033[7~", KeyHome}, {"\033OH", KeyHome},
    {"\033[4~", KeyEnd}, {"\033[F", KeyEnd}, {"\033[8~", KeyEnd}, {"\033OF", KeyEnd},
    {"\033[2~", KeyIns}, {"\033[3~", KeyDel}, {"\033[5~", KeyPgUp}, {"\033[6~", KeyPgDn},
    {"\t", KeyTab}, {"\033[Z", KeyShiftTab}, {"\x7f", KeyBackspace}, {"\b", KeyBackspace},
    {"\r", KeyEnter}, {"\n", KeyEnter}, {"\033OM", KeyEnter},
    {"\033[1;5D", KeyCtrlLeft}, {"\033[1;5C", KeyCtrlRight},
    {"\033d", KeyAltD}, {"\033D", KeyAltD}, {"\033e", KeyAltE}, {"\033E", KeyAltE},
    {"a", 'a'}, {"Z", 'Z'}, {" ", ' '}, {"~", '~'},
};

// Typed into a field, these would be garbage: nothing of them may arrive.
const char* const Dropped[] = {
    "\033[99z", "\033[1;5Q", "\033[?1;2c", "\033[[Z", "\033Ox", "\033x", "\033[24~", "\033[<64;10;5M",
    "\x01", "\x03", "\x1a", "\xc3\xa4", "\033[I", "\033[O",
};

// The parameter is the terminal type handed to PtyTerminal. The class holds no state, as each test
// opens its own terminal.
class KeysOnTerminal : public ::testing::TestWithParam<const char*> {};

// The '#' typed after each entry marks where its keys end, so a dropped sequence shows as an empty
// list without waiting for a time-out. One terminal serves the whole list, so bytes left over from
// one entry would spoil the next.
TEST_P(KeysOnTerminal, EveryNamedKeyArrivesAndGarbageDoesNot) {
    PtyTerminal t(GetParam());
    // Stops the test here if the terminal could not be opened, before dev() is used.
    ASSERT_NE(t.dev(), nullptr) << t.error;
    for (const Typed& k : EveryTerminal) {
        t.Type(std::string(k.bytes) + "#");
        EXPECT_EQ(t.KeysUntil('#'), std::vector<Key>{k.key}) << GetParam() << ": " << testing::PrintToString(k.bytes);
    }
    for (const char* bytes : Dropped) {
        t.Type(std::string(bytes) + "#");
        EXPECT_EQ(t.KeysUntil('#'), std::vector<Key>{}) << GetParam() << ": " << testing::PrintToString(bytes);
    }
}

TEST_P(KeysOnTerminal, EscAloneArrivesWithinTheEscapeDelay) {
    PtyTerminal t(GetParam());
    ASSERT_NE(t.dev(), nullptr) << t.error;
    // Taken before typing, so the measured time cannot come out shorter than the real wait.
    const auto start = std::chrono::steady_clock::now();
    t.Type("\033");
    // The 2000 ms limit lies well above the 1000 ms allowed below, so a late Esc still arrives and
    // fails on its time, not as a missing key.
    InputEvent e = t.dev()->WaitInput(2000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(e.kind, InputEvent::Kind::Key);
    EXPECT_EQ(e.key, KeyEsc);
    EXPECT_GE(ms, 40);   // not decided before the rest of a sequence could come
    EXPECT_LT(ms, 1000);
}

INSTANTIATE_TEST_SUITE_P(Types, KeysOnTerminal,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "xterm-256color" becomes "xterm_256color".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(KeysOnTerminal, LinuxConsoleShiftTab) {
    // The Linux console's description has ESC Tab for Shift-Tab.
    PtyTerminal t("linux");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    // Not an entry in EveryTerminal, since the sequence depends on the terminal's description and
    // is expected here for this type alone.
    t.Type("\033\t#");
    EXPECT_EQ(t.KeysUntil('#'), std::vector<Key>{KeyShiftTab});
}

// A number is held between 10 and 1000, even one too large for an integer. Text that is not digits
// throughout gives the default of 50, and so do an unset or empty value, a sign or a leading
// space: "-5" gives 50, not 10.
TEST(KeyWait, EscDelayAsCursesReadsIt) {
    struct Row {
        const char* value;
        int ms;
    } rows[] = {
        {nullptr, 50}, {"", 50}, {"300", 300}, {"10", 10}, {"5", 10}, {"0", 10}, {"1000", 1000},
        {"5000", 1000}, {"99999999999999999999", 1000}, {"abc", 50}, {"30ms", 50}, {"-5", 50}, {" 300", 50},
    };
    for (const Row& r : rows) EXPECT_EQ(EscDelayFrom(r.value), r.ms) << (r.value ? r.value : "(unset)");
}

// The same timeline runs with both waits. At 1120 the 50 ms wait, due at 1050, is over, while the
// 300 ms wait lasts until 1300, so the same bytes give Esc, '[', 'B' in one case and a single Down
// in the other.
TEST(KeyWait, ASplitSequenceWaitsAsLongAsItIsTold) {
    for (const int wait : {50, 300}) {
        SCOPED_TRACE(wait);
        KeyDecoder d({}, wait);
        d.Feed("\033", 1000);
        EXPECT_EQ(d.Deadline(), 1000 + wait);
        d.Expire(1120);
        DecodedInput o;
        if (wait == 50) {
            // The rest came too late: an Esc, then B on its own.
            ASSERT_TRUE(d.Next(o));
            EXPECT_EQ(o, Out(KeyEsc));
        } else {
            EXPECT_FALSE(d.Next(o));
        }
        d.Feed("[B", 1120);
        std::vector<DecodedInput> rest;
        for (; d.Next(o);) rest.push_back(o);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        if (wait == 50) EXPECT_EQ(rest, (std::vector<DecodedInput>{Out('['), Out('B')}));
        else EXPECT_EQ(rest, std::vector<DecodedInput>{Out(KeyDown)});
    }
}

// A cursor report has the same form as some function keys, so it counts only while one is
// expected, only for the expected row, and only up to a given time.
TEST(CursorAnswer, TakenOnceWhileExpectedAndNeverAsAKey) {
    KeyDecoder d;
    DecodedInput o;
    // Not asked: the same bytes are an unknown key, dropped.
    d.Feed("\033[2;5R", 10);
    EXPECT_FALSE(d.Next(o));
    EXPECT_FALSE(d.TakeCursorReport());

    // Row 2 is expected until time 5000 on the clock that Feed uses. The row tells the two
    // sequences below apart: "\033[1;5R" names row 1, "\033[2;5R" names row 2.
    d.ExpectCursorReport(2, 5000);
    // xterm's Ctrl-F3 before the answer: a key (unknown, so dropped), not the answer.
    d.Feed("a\033[1;5R\033[2;", 100);
    d.Feed("5Rb", 101);  // split by the read, keys on both sides
    std::vector<DecodedInput> keys;
    for (; d.Next(o);) keys.push_back(o);
    EXPECT_EQ(keys, (std::vector<DecodedInput>{Out('a'), Out('b')}));
    EXPECT_EQ(d.TakeCursorReport(), (CursorReport{2, 5}));
    EXPECT_FALSE(d.TakeCursorReport());  // once

    // Only the first answer is one.
    d.Feed("\033[2;2R", 200);
    EXPECT_FALSE(d.TakeCursorReport());

    // Too late to be the answer.
    d.ExpectCursorReport(2, 5000);
    // One millisecond past the limit.
    d.Feed("\033[2;2R", 5001);
    EXPECT_FALSE(d.TakeCursorReport());
    // Nothing was drained since the answer was taken, so this covers both later reports: neither
    // turned into a key.
    EXPECT_FALSE(d.Next(o));
}

}  // namespace
