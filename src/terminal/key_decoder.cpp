#include "terminal/key_decoder.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace {

constexpr KeyVariant Variants[] = {
    // Cursor keys in both keypad modes.
    {"\033[A", KeyUp}, {"\033[B", KeyDown}, {"\033[C", KeyRight}, {"\033[D", KeyLeft},
    {"\033OA", KeyUp}, {"\033OB", KeyDown}, {"\033OC", KeyRight}, {"\033OD", KeyLeft},
    // Home and End: VT220, xterm, rxvt and keypad forms.
    {"\033[1~", KeyHome}, {"\033[H", KeyHome}, {"\033[7~", KeyHome}, {"\033OH", KeyHome},
    {"\033[4~", KeyEnd}, {"\033[F", KeyEnd}, {"\033[8~", KeyEnd}, {"\033OF", KeyEnd},
    {"\033[2~", KeyIns}, {"\033[3~", KeyDel}, {"\033[5~", KeyPgUp}, {"\033[6~", KeyPgDn},
    {"\033[Z", KeyShiftTab}, {"\033OM", KeyEnter},
    // Ctrl-Left/Right: xterm's modifier form and rxvt's.
    {"\033[1;5D", KeyCtrlLeft}, {"\033[1;5C", KeyCtrlRight},
    {"\033Od", KeyCtrlLeft}, {"\033Oc", KeyCtrlRight},
    // F1..F5: xterm, VT220 and the Linux console.
    {"\033OP", KeyF1}, {"\033OQ", KeyF2}, {"\033OR", KeyF3}, {"\033OS", KeyF4},
    {"\033[11~", KeyF1}, {"\033[12~", KeyF2}, {"\033[13~", KeyF3}, {"\033[14~", KeyF4},
    {"\033[15~", KeyF5},
    {"\033[[A", KeyF1}, {"\033[[B", KeyF2}, {"\033[[C", KeyF3}, {"\033[[D", KeyF4},
    {"\033[[E", KeyF5},
    {"\033[17~", KeyF6}, {"\033[18~", KeyF7}, {"\033[19~", KeyF8}, {"\033[20~", KeyF9},
    {"\033[21~", KeyF10},
};

bool IsFinalByte(uint32_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsSequenceBody(uint32_t c) { return c >= 0x20 && c <= 0x3F; }

}  // namespace

std::span<const KeyVariant> KeyVariants() { return Variants; }

// Far above the codes the library gives the extended keys it reads from a
// terminal description, and within the 16 bits it keeps for a code.
int OwnKeyCode(Key key) { return 0x4000 + key; }

Key MapChar(uint32_t ch) {
    switch (ch) {
    case 8:
    case 127: return KeyBackspace;
    case 9: return KeyTab;
    case 10:
    case 13: return KeyEnter;
    case 27: return KeyEsc;
    default: break;
    }
    return ch >= 32 && ch <= 126 ? static_cast<Key>(ch) : Key{KeyNull};
}

Key MapKeyCode(int code, const std::map<int, Key>& dynamicCodes) {
    if (auto it = dynamicCodes.find(code); it != dynamicCodes.end()) return it->second;
    if (code >= KEY_F(1) && code <= KEY_F(10)) return static_cast<Key>(KeyF1 + (code - KEY_F(1)));
    switch (code) {
    case KEY_UP: return KeyUp;
    case KEY_DOWN: return KeyDown;
    case KEY_LEFT: return KeyLeft;
    case KEY_RIGHT: return KeyRight;
    case KEY_HOME:
    case KEY_A1: return KeyHome;
    case KEY_END:
    case KEY_C1: return KeyEnd;
    case KEY_PPAGE:
    case KEY_A3: return KeyPgUp;
    case KEY_NPAGE:
    case KEY_C3: return KeyPgDn;
    case KEY_IC: return KeyIns;
    case KEY_DC: return KeyDel;
    case KEY_BTAB: return KeyShiftTab;
    case KEY_BACKSPACE: return KeyBackspace;
    case KEY_ENTER: return KeyEnter;
    default: return KeyNull;
    }
}

std::optional<MouseAction> MouseActionOf(uint64_t buttonState) {
    const auto s = static_cast<mmask_t>(buttonState);
    if (s & (BUTTON1_PRESSED | BUTTON1_CLICKED)) return MouseAction::LeftPress;
    if (s & (BUTTON3_PRESSED | BUTTON3_CLICKED)) return MouseAction::RightPress;
    if (s & (BUTTON1_RELEASED | BUTTON3_RELEASED)) return MouseAction::Release;
    if (s & (BUTTON4_PRESSED | BUTTON5_PRESSED | BUTTON2_PRESSED | BUTTON2_RELEASED)) return std::nullopt;
    if (s & REPORT_MOUSE_POSITION) return MouseAction::Move;
    return std::nullopt;
}

KeyDecoder::KeyDecoder(std::map<int, Key> dynamicCodes) : dynamic(std::move(dynamicCodes)) {}

void KeyDecoder::Emit(DecodedInput::Kind kind, Key key) { out.push_back(DecodedInput{kind, key}); }

bool KeyDecoder::Next(DecodedInput& next) {
    if (out.empty()) return false;
    next = out.front();
    out.pop_front();
    return true;
}

int KeyDecoder::MoreWithinMs() const {
    switch (state) {
    case State::Idle: return -1;
    case State::AfterEsc: return 0;  // the library has already waited for the rest
    default: return SequenceGapMs;
    }
}

void KeyDecoder::FeedIdle(KeyInput in) {
    state = State::Idle;
    switch (in.kind) {
    case KeyInput::Kind::Nothing: return;
    case KeyInput::Kind::Code:
        if (in.value == KEY_RESIZE) Emit(DecodedInput::Kind::Resize);
        else if (in.value == KEY_MOUSE) Emit(DecodedInput::Kind::Mouse);
        else if (Key k = MapKeyCode(static_cast<int>(in.value), dynamic); k != KeyNull) Emit(DecodedInput::Kind::Key, k);
        return;
    case KeyInput::Kind::Char:
        if (in.value == 27) state = State::AfterEsc;
        else if (Key k = MapChar(in.value); k != KeyNull) Emit(DecodedInput::Kind::Key, k);
        return;
    }
}

void KeyDecoder::Feed(KeyInput in) {
    const bool isChar = in.kind == KeyInput::Kind::Char;
    const uint32_t c = in.value;
    switch (state) {
    case State::Idle:
        FeedIdle(in);
        return;

    case State::AfterEsc:
        if (in.kind == KeyInput::Kind::Nothing) {
            Emit(DecodedInput::Kind::Key, KeyEsc);
            state = State::Idle;
        } else if (isChar) {
            state = State::Idle;
            if (c == 'd' || c == 'D') Emit(DecodedInput::Kind::Key, KeyAltD);
            else if (c == 'e' || c == 'E') Emit(DecodedInput::Kind::Key, KeyAltE);
            else if (c == '[') state = State::Csi;
            else if (c == 'O') state = State::Ss3;
            // A second Esc may begin a sequence of its own: the first one goes.
            else if (c == 27) state = State::AfterEsc;
            // Alt with any other key: dropped.
        } else if (c == KEY_MOUSE || c == KEY_RESIZE) {
            // Not keys: the Esc stands on its own.
            Emit(DecodedInput::Kind::Key, KeyEsc);
            FeedIdle(in);
        } else {
            state = State::Idle;  // Alt with a named key: dropped
        }
        return;

    case State::Csi:
        if (isChar && c == '[') {
            state = State::LinuxF;  // the Linux console's ESC [ [ x
            return;
        }
        if (isChar && c == 'M') {
            // An X10 mouse report the library did not take: three raw bytes follow.
            state = State::X10Mouse;
            payloadLeft = 3;
            return;
        }
        state = State::CsiBody;
        [[fallthrough]];
    case State::CsiBody:
        // A sequence the library did not know: dropped up to its final byte.
        if (in.kind == KeyInput::Kind::Nothing) state = State::Idle;
        else if (isChar && IsSequenceBody(c)) return;
        else if (isChar && IsFinalByte(c)) state = State::Idle;
        else FeedIdle(in);
        return;

    case State::X10Mouse:
        if (isChar && --payloadLeft > 0) return;
        state = State::Idle;
        if (!isChar && in.kind != KeyInput::Kind::Nothing) FeedIdle(in);
        return;

    case State::Ss3:
    case State::LinuxF:
        if (in.kind == KeyInput::Kind::Nothing || (isChar && c >= 0x20 && c <= 0x7E)) state = State::Idle;
        else FeedIdle(in);
        return;
    }
}
