#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal_pty.h"

// The library's key and mouse codes, as the reader hands them over.
#define NCURSES_NOMACROS
#include <curses.h>

namespace {

KeyInput C(uint32_t c) { return KeyInput::OfChar(c); }
KeyInput K(int code) { return KeyInput::OfCode(code); }
const KeyInput N = KeyInput::None();
DecodedInput Out(Key k) { return {DecodedInput::Kind::Key, k}; }
const DecodedInput Mouse{DecodedInput::Kind::Mouse, KeyNull};
const DecodedInput Resize{DecodedInput::Kind::Resize, KeyNull};

constexpr int CtrlLeftCode = 553;  // what tmux-256color's kLFT5 gets

std::vector<DecodedInput> Decode(const std::vector<KeyInput>& in) {
    KeyDecoder d({{CtrlLeftCode, KeyCtrlLeft}, {OwnKeyCode(KeyHome), KeyHome}, {KEY_FIND, KeyHome}});
    std::vector<DecodedInput> out;
    for (const KeyInput& i : in) {
        d.Feed(i);
        for (DecodedInput o; d.Next(o);) out.push_back(o);
    }
    return out;
}

TEST(KeyDecoder, MapsWhatTheReaderGives) {
    struct Row {
        const char* what;
        std::vector<KeyInput> in;
        std::vector<DecodedInput> out;
    } rows[] = {
        {"printable", {C('a'), C(' '), C('~')}, {Out('a'), Out(' '), Out('~')}},
        {"backspace as DEL, ^H and the key code", {C(127), C(8), K(KEY_BACKSPACE)},
         {Out(KeyBackspace), Out(KeyBackspace), Out(KeyBackspace)}},
        {"enter as CR, LF and keypad", {C(13), C(10), K(KEY_ENTER)}, {Out(KeyEnter), Out(KeyEnter), Out(KeyEnter)}},
        {"tab, shift-tab", {C(9), K(KEY_BTAB)}, {Out(KeyTab), Out(KeyShiftTab)}},
        {"other control codes and non-ASCII", {C(0), C(1), C(3), C(26), C(0x1F), C(0xE4), C(0x2500)}, {}},
        {"F1..F10; F11 and shifted F keys have no key", {K(KEY_F(1)), K(KEY_F(10)), K(KEY_F(11)), K(KEY_F(13))},
         {Out(KeyF1), Out(KeyF10)}},
        {"cursor block",
         {K(KEY_UP), K(KEY_DOWN), K(KEY_LEFT), K(KEY_RIGHT), K(KEY_HOME), K(KEY_END), K(KEY_PPAGE), K(KEY_NPAGE),
          K(KEY_IC), K(KEY_DC)},
         {Out(KeyUp), Out(KeyDown), Out(KeyLeft), Out(KeyRight), Out(KeyHome), Out(KeyEnd), Out(KeyPgUp),
          Out(KeyPgDn), Out(KeyIns), Out(KeyDel)}},
        {"keypad corners", {K(KEY_A1), K(KEY_A3), K(KEY_C1), K(KEY_C3), K(KEY_B2)},
         {Out(KeyHome), Out(KeyPgUp), Out(KeyEnd), Out(KeyPgDn)}},
        {"codes found at start-up", {K(CtrlLeftCode), K(OwnKeyCode(KeyHome)), K(KEY_FIND)},
         {Out(KeyCtrlLeft), Out(KeyHome), Out(KeyHome)}},
        {"unknown codes", {K(KEY_SELECT), K(OwnKeyCode(KeyEnd)), K(KEY_MAX + 100)}, {}},
        {"mouse and resize", {K(KEY_MOUSE), K(KEY_RESIZE)}, {Mouse, Resize}},
        {"Esc alone", {C(27), N}, {Out(KeyEsc)}},
        {"Alt-D, Alt-E either case", {C(27), C('d'), C(27), C('D'), C(27), C('e'), C(27), C('E')},
         {Out(KeyAltD), Out(KeyAltD), Out(KeyAltE), Out(KeyAltE)}},
        {"Alt with other keys is dropped", {C(27), C('x'), C(27), C('1'), C(27), K(KEY_UP), C('a')}, {Out('a')}},
        {"a second Esc starts anew", {C(27), C(27), N}, {Out(KeyEsc)}},
        {"Esc then a mouse report keeps the Esc", {C(27), K(KEY_MOUSE)}, {Out(KeyEsc), Mouse}},
        {"Esc then a resize keeps the Esc", {C(27), K(KEY_RESIZE)}, {Out(KeyEsc), Resize}},
        {"unknown CSI sequence dropped whole", {C(27), C('['), C('9'), C('9'), C('z'), C('a')}, {Out('a')}},
        {"CSI with private and intermediate bytes",
         {C(27), C('['), C('?'), C('1'), C(';'), C('2'), C(' '), C('q'), C('b')}, {Out('b')}},
        {"CSI cut short by a time-out", {C(27), C('['), C('1'), N, C('5')}, {Out('5')}},
        {"CSI cut short by a known key", {C(27), C('['), C('1'), K(KEY_UP)}, {Out(KeyUp)}},
        {"CSI cut short by another Esc", {C(27), C('['), C('1'), C(27), C('d')}, {Out(KeyAltD)}},
        {"Linux console form", {C(27), C('['), C('['), C('Z'), C('c')}, {Out('c')}},
        {"X10 mouse report the library did not take",
         {C(27), C('['), C('M'), C(' '), C('!'), C('~'), C('c')}, {Out('c')}},
        {"SS3 form", {C(27), C('O'), C('x'), C('c')}, {Out('c')}},
        {"Esc O timed out", {C(27), C('O'), N, C('c')}, {Out('c')}},
        {"time-outs alone", {N, N}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(Decode(r.in), r.out) << r.what;
}

TEST(KeyDecoder, AsksForTheRestOfWhatWasBegun) {
    KeyDecoder d;
    EXPECT_EQ(d.MoreWithinMs(), -1);
    d.Feed(C(27));
    EXPECT_EQ(d.MoreWithinMs(), 0);  // the library has already waited after the Esc
    d.Feed(C('['));
    EXPECT_EQ(d.MoreWithinMs(), KeyDecoder::SequenceGapMs);
    d.Feed(C('1'));
    EXPECT_EQ(d.MoreWithinMs(), KeyDecoder::SequenceGapMs);
    d.Feed(C('~'));
    EXPECT_EQ(d.MoreWithinMs(), -1);
    d.Feed(C(27));
    d.Feed(C('O'));
    EXPECT_EQ(d.MoreWithinMs(), KeyDecoder::SequenceGapMs);
}

TEST(MouseActionOf, ButtonsMotionAndTheRest) {
    struct Row {
        mmask_t state;
        std::optional<MouseAction> action;
    } rows[] = {
        {BUTTON1_PRESSED, MouseAction::LeftPress},
        {BUTTON3_PRESSED, MouseAction::RightPress},
        {BUTTON1_CLICKED, MouseAction::LeftPress},
        {BUTTON1_RELEASED, MouseAction::Release},
        {BUTTON3_RELEASED, MouseAction::Release},
        {REPORT_MOUSE_POSITION, MouseAction::Move},
        {REPORT_MOUSE_POSITION | BUTTON1_PRESSED, MouseAction::LeftPress},
        {BUTTON2_PRESSED, std::nullopt},
        {BUTTON4_PRESSED, std::nullopt},  // wheel
        {BUTTON5_PRESSED, std::nullopt},
        {0, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(MouseActionOf(r.state), r.action) << "state " << std::hex << r.state;
}

// ---- Through the library, on a pseudo-terminal of each type ----------------

struct Typed {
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

class KeysOnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysOnTerminal, EveryNamedKeyArrivesAndGarbageDoesNot) {
    PtyTerminal t(GetParam());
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
    const auto start = std::chrono::steady_clock::now();
    t.Type("\033");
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
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(KeysOnTerminal, LinuxConsoleShiftTab) {
    // The Linux console's description has ESC Tab for Shift-Tab.
    PtyTerminal t("linux");
    ASSERT_NE(t.dev(), nullptr) << t.error;
    t.Type("\033\t#");
    EXPECT_EQ(t.KeysUntil('#'), std::vector<Key>{KeyShiftTab});
}

}  // namespace
