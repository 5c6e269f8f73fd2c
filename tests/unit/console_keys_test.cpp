// The Windows console's input records as keys and mouse actions.
#include <gtest/gtest.h>

#include "console/input_records.h"

using namespace console_values;

namespace {

// Builds one key record. Left to its defaults it is a single press with no control keys; the
// virtual key and the character are given separately because the translation depends on both.
ConsoleRecord KeyRecord(uint16_t vk, char16_t ch, uint32_t controls = 0, bool down = true, uint16_t repeat = 1) {
    ConsoleRecord r;
    r.type = ConsoleRecord::Type::Key;
    r.virtualKey = vk;
    r.ch = ch;
    r.controls = controls;
    r.keyDown = down;
    r.repeat = repeat;
    return r;
}

// Builds one mouse record. x and y count from 0 in the console's buffer, not in the 80 x 25
// screen. For wheel records, the upper 16 bits of buttons carry the signed distance turned.
ConsoleRecord MouseRecord(int x, int y, uint32_t buttons, uint32_t flags = 0) {
    ConsoleRecord r;
    r.type = ConsoleRecord::Type::Mouse;
    r.x = x;
    r.y = y;
    r.buttons = buttons;
    r.mouseFlags = flags;
    return r;
}

struct KeyCase {
    const char* what;
    ConsoleRecord record;
    ConsoleInput::Kind kind;
    // Compared only when kind is Key; in the other cases KeyNull merely fills the place.
    Key key;
};

// State bits that come along with a key and must not change its meaning: Up is given with Enhanced
// and Down without, and Alt-E must work with Caps Lock on.
constexpr uint32_t Enhanced = 0x100, NumLock = 0x20, CapsLock = 0x80;

TEST(ConsoleKeys, EveryNamedKeyAndTheNullKey) {
    // Two kinds of nothing are kept apart. A press without a meaning here, such as F11 or Alt-X,
    // is still a key and comes out as KeyNull; a release, a modifier alone or an empty record is
    // no input at all. Right Alt together with left Ctrl is AltGr, so the character counts and '@'
    // comes through, whereas right Alt alone makes Alt-E. Ctrl-M arrives as character 13 and so
    // becomes Enter, while Ctrl-A, character 1, gives KeyNull.
    const KeyCase cases[] = {
        {"Up", KeyRecord(0x26, 0, Enhanced), ConsoleInput::Kind::Key, KeyUp},
        {"Down", KeyRecord(0x28, 0), ConsoleInput::Kind::Key, KeyDown},
        {"Left", KeyRecord(0x25, 0), ConsoleInput::Kind::Key, KeyLeft},
        {"Right", KeyRecord(0x27, 0), ConsoleInput::Kind::Key, KeyRight},
        {"Home", KeyRecord(0x24, 0), ConsoleInput::Kind::Key, KeyHome},
        {"End", KeyRecord(0x23, 0), ConsoleInput::Kind::Key, KeyEnd},
        {"PgUp", KeyRecord(0x21, 0), ConsoleInput::Kind::Key, KeyPgUp},
        {"PgDn", KeyRecord(0x22, 0), ConsoleInput::Kind::Key, KeyPgDn},
        {"Ins", KeyRecord(0x2D, 0), ConsoleInput::Kind::Key, KeyIns},
        {"Del", KeyRecord(0x2E, 0), ConsoleInput::Kind::Key, KeyDel},
        {"F1", KeyRecord(0x70, 0), ConsoleInput::Kind::Key, KeyF1},
        {"F5", KeyRecord(0x74, 0), ConsoleInput::Kind::Key, KeyF5},
        {"F10", KeyRecord(0x79, 0), ConsoleInput::Kind::Key, KeyF10},
        {"F11 is none of the PC's", KeyRecord(0x7A, 0), ConsoleInput::Kind::Key, KeyNull},
        {"Shift-F1", KeyRecord(0x70, 0, Shift), ConsoleInput::Kind::Key, KeyNull},
        {"Tab", KeyRecord(0x09, '\t'), ConsoleInput::Kind::Key, KeyTab},
        {"Shift-Tab", KeyRecord(0x09, '\t', Shift), ConsoleInput::Kind::Key, KeyShiftTab},
        {"Backspace", KeyRecord(0x08, 8), ConsoleInput::Kind::Key, KeyBackspace},
        {"Enter", KeyRecord(0x0D, '\r'), ConsoleInput::Kind::Key, KeyEnter},
        {"Esc", KeyRecord(0x1B, 27), ConsoleInput::Kind::Key, KeyEsc},
        {"Ctrl-Left", KeyRecord(0x25, 0, LeftCtrl | Enhanced), ConsoleInput::Kind::Key, KeyCtrlLeft},
        {"Ctrl-Right (right Ctrl)", KeyRecord(0x27, 0, RightCtrl), ConsoleInput::Kind::Key, KeyCtrlRight},
        {"Alt-D", KeyRecord('D', 'd', LeftAlt), ConsoleInput::Kind::Key, KeyAltD},
        {"Alt-E (right Alt, Caps Lock on)", KeyRecord('E', 'E', RightAlt | CapsLock), ConsoleInput::Kind::Key, KeyAltE},
        {"Alt-X is none", KeyRecord('X', 'x', LeftAlt), ConsoleInput::Kind::Key, KeyNull},
        {"AltGr types its character", KeyRecord('Q', '@', RightAlt | LeftCtrl), ConsoleInput::Kind::Key, '@'},
        {"a", KeyRecord('A', 'a'), ConsoleInput::Kind::Key, 'a'},
        {"Shift-A", KeyRecord('A', 'A', Shift), ConsoleInput::Kind::Key, 'A'},
        {"space", KeyRecord(0x20, ' '), ConsoleInput::Kind::Key, ' '},
        {"tilde", KeyRecord(0xC0, '~', Shift), ConsoleInput::Kind::Key, '~'},
        {"keypad 7 with Num Lock", KeyRecord(0x67, '7', NumLock), ConsoleInput::Kind::Key, '7'},
        {"keypad Home without Num Lock", KeyRecord(0x24, 0), ConsoleInput::Kind::Key, KeyHome},
        {"e acute is none", KeyRecord(0xDE, u'\u00e9'), ConsoleInput::Kind::Key, KeyNull},
        {"DEL character is none", KeyRecord(0, 127), ConsoleInput::Kind::Key, KeyNull},
        {"Ctrl-A is none", KeyRecord('A', 1, LeftCtrl), ConsoleInput::Kind::Key, KeyNull},
        {"Ctrl-M is Enter", KeyRecord('M', '\r', LeftCtrl), ConsoleInput::Kind::Key, KeyEnter},
        {"a release", KeyRecord('A', 'a', 0, false), ConsoleInput::Kind::None, KeyNull},
        {"Shift alone", KeyRecord(0x10, 0, Shift), ConsoleInput::Kind::None, KeyNull},
        {"Ctrl alone", KeyRecord(0x11, 0, LeftCtrl), ConsoleInput::Kind::None, KeyNull},
        {"Alt alone", KeyRecord(0x12, 0, LeftAlt), ConsoleInput::Kind::None, KeyNull},
        {"Caps Lock", KeyRecord(0x14, 0, CapsLock), ConsoleInput::Kind::None, KeyNull},
        {"no key, no character", KeyRecord(0, 0), ConsoleInput::Kind::None, KeyNull},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so no result can depend on the record before it.
        ConsoleInputState state;
        const ConsoleInput in = TranslateRecord(c.record, state);
        EXPECT_EQ(in.kind, c.kind) << c.what;
        if (c.kind == ConsoleInput::Kind::Key) {
            EXPECT_EQ(in.key, c.key) << c.what;
            EXPECT_EQ(in.count, 1) << c.what;
        }
    }
}

TEST(ConsoleKeys, AHeldKeyRepeatsAsOftenAsTheRecordSays) {
    ConsoleInputState state;
    EXPECT_EQ(TranslateRecord(KeyRecord(0x28, 0, 0, true, 3), state).count, 3);
    // A repeat count of 0 is raised to 1, or the press would be lost.
    EXPECT_EQ(TranslateRecord(KeyRecord(0x28, 0, 0, true, 0), state).count, 1);
}

TEST(ConsoleKeys, MouseButtonsWheelAndPositions) {
    // The steps form one sequence over a shared state, and their order matters. A record tells
    // which buttons are down now, not which one changed, so a press or release is found by
    // comparing with the step before. With left held, left and right together mean a right press;
    // right alone then gives nothing, and Release comes only when the last button is up.
    struct Step {
        const char* what;
        ConsoleRecord record;
        ConsoleInput::Kind kind;
        MouseAction action;
        int col, row;
    };
    // The screen stands centred in a 100 x 31 buffer: cell (1,1) is at (10,3).
    const Step steps[] = {
        {"move", MouseRecord(10, 3, 0, Moved), ConsoleInput::Kind::Mouse, MouseAction::Move, 1, 1},
        {"left press", MouseRecord(19, 7, LeftButton), ConsoleInput::Kind::Mouse, MouseAction::LeftPress, 10, 5},
        {"drag", MouseRecord(20, 7, LeftButton, Moved), ConsoleInput::Kind::Mouse, MouseAction::Move, 11, 5},
        {"right press while left held", MouseRecord(20, 7, LeftButton | RightButton), ConsoleInput::Kind::Mouse,
         MouseAction::RightPress, 11, 5},
        {"left let go, right still held", MouseRecord(20, 7, RightButton), ConsoleInput::Kind::None,
         MouseAction::Move, 0, 0},
        {"all released", MouseRecord(20, 7, 0), ConsoleInput::Kind::Mouse, MouseAction::Release, 11, 5},
        {"double click is a press", MouseRecord(89, 27, LeftButton, DoubleClick), ConsoleInput::Kind::Mouse,
         MouseAction::LeftPress, 80, 25},
        {"release", MouseRecord(89, 27, 0), ConsoleInput::Kind::Mouse, MouseAction::Release, 80, 25},
        {"wheel away", MouseRecord(15, 4, 120u << 16, Wheeled), ConsoleInput::Kind::Mouse, MouseAction::WheelUp, 6, 2},
        {"wheel toward", MouseRecord(15, 4, 0xFF880000u, Wheeled), ConsoleInput::Kind::Mouse,
         MouseAction::WheelDown, 6, 2},
        {"sideways wheel", MouseRecord(15, 4, 120u << 16, HWheeled), ConsoleInput::Kind::None, MouseAction::Move, 0, 0},
        {"outside the screen, clamped", MouseRecord(2, 40, 0, Moved), ConsoleInput::Kind::Mouse, MouseAction::Move, 1,
         25},
        {"right of it, clamped", MouseRecord(99, 0, RightButton), ConsoleInput::Kind::Mouse, MouseAction::RightPress,
         80, 1},
    };
    ConsoleInputState state;
    // Where the screen's top left cell lies in the buffer. A position is the buffer cell less the
    // offset, plus 1: (19,7) becomes column 19 - 10 + 1 = 10 and row 7 - 3 + 1 = 5. Results
    // outside 80 x 25 are pulled to the nearest edge: (2,40) would be column -7 and row 38 and
    // becomes (1,25).
    state.offX = 10;
    state.offY = 3;
    for (const auto& s : steps) {
        // For the wheel only the sign of the distance counts: 120 in the upper half is WheelUp,
        // and 0xFF88, which is -120 as a signed 16-bit number, is WheelDown.
        const ConsoleInput in = TranslateRecord(s.record, state);
        EXPECT_EQ(in.kind, s.kind) << s.what;
        // Such a record yields no action to compare, but it has still passed through the
        // translation, which must note the buttons for the steps that follow.
        if (s.kind != ConsoleInput::Kind::Mouse) continue;
        EXPECT_EQ(in.mouse, s.action) << s.what;
        EXPECT_EQ(in.col, s.col) << s.what;
        EXPECT_EQ(in.row, s.row) << s.what;
    }
}

TEST(ConsoleKeys, SizeChangesAndOtherRecords) {
    ConsoleRecord size;
    size.type = ConsoleRecord::Type::Size;
    // One column less than the screen needs: the new size is handed on as it is, not raised to 80
    // x 25, so the caller learns that the window is too small.
    size.cols = 79;
    size.rows = 30;
    ConsoleInputState state;
    const ConsoleInput in = TranslateRecord(size, state);
    EXPECT_EQ(in.kind, ConsoleInput::Kind::Resize);
    EXPECT_EQ(in.cols, 79);
    EXPECT_EQ(in.rows, 30);
    // A record left at its default type stands for the kinds that carry no input.
    EXPECT_EQ(TranslateRecord(ConsoleRecord{}, state).kind, ConsoleInput::Kind::None);  // focus, menu
}

}  // namespace
