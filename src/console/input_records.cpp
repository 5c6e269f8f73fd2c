#include "console/input_records.h"

#include <algorithm>

using namespace console_values;

namespace {

// Virtual-key codes of the keys the screens name.
enum : uint16_t {
    VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkEscape = 0x1B,
    VkPrior = 0x21, VkNext, VkEnd, VkHome, VkLeft, VkUp, VkRight, VkDown,
    VkInsert = 0x2D, VkDelete = 0x2E, VkF1 = 0x70, VkF10 = 0x79,
    VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12, VkCapital = 0x14, VkNumLock = 0x90, VkScroll = 0x91,
    VkLShift = 0xA0, VkRMenu = 0xA5, VkLWin = 0x5B, VkRWin = 0x5C, VkApps = 0x5D,
};

bool IsModifier(uint16_t vk) {
    return vk == VkShift || vk == VkControl || vk == VkMenu || vk == VkCapital || vk == VkNumLock ||
           vk == VkScroll || (vk >= VkLShift && vk <= VkRMenu) || vk == VkLWin || vk == VkRWin || vk == VkApps;
}

Key KeyOf(const ConsoleRecord& r) {
    const bool alt = r.controls & (LeftAlt | RightAlt);
    const bool ctrl = r.controls & (LeftCtrl | RightCtrl);
    const bool shift = r.controls & Shift;
    // Ctrl with Alt is AltGr: it types a character, taken as one.
    const bool altGr = alt && ctrl;
    switch (r.virtualKey) {
    case VkUp: return KeyUp;
    case VkDown: return KeyDown;
    case VkLeft: return ctrl && !alt ? KeyCtrlLeft : KeyLeft;
    case VkRight: return ctrl && !alt ? KeyCtrlRight : KeyRight;
    case VkHome: return KeyHome;
    case VkEnd: return KeyEnd;
    case VkPrior: return KeyPgUp;
    case VkNext: return KeyPgDn;
    case VkInsert: return KeyIns;
    case VkDelete: return KeyDel;
    case VkTab: return shift ? KeyShiftTab : KeyTab;
    case VkBack: return KeyBackspace;
    case VkReturn: return KeyEnter;
    case VkEscape: return KeyEsc;
    default: break;
    }
    if (r.virtualKey >= VkF1 && r.virtualKey <= VkF10)
        return shift || ctrl || alt ? Key{KeyNull} : static_cast<Key>(KeyF1 + (r.virtualKey - VkF1));
    if (alt && !altGr) {
        if (r.virtualKey == 'D') return KeyAltD;
        if (r.virtualKey == 'E') return KeyAltE;
        return KeyNull;
    }
    // Ctrl-H, Ctrl-I, Ctrl-M and Ctrl-[ are what they are on a terminal.
    if (r.ch == KeyBackspace || r.ch == KeyTab || r.ch == KeyEnter || r.ch == KeyEsc) return static_cast<Key>(r.ch);
    return r.ch >= 32 && r.ch <= 126 ? static_cast<Key>(r.ch) : Key{KeyNull};
}

ConsoleInput MouseOf(const ConsoleRecord& r, ConsoleInputState& s) {
    ConsoleInput in;
    in.kind = ConsoleInput::Kind::Mouse;
    in.col = std::clamp(r.x - s.offX + 1, 1, ScreenCols);
    in.row = std::clamp(r.y - s.offY + 1, 1, ScreenRowCount);
    if (r.mouseFlags & Wheeled) {
        // The high word is the signed distance: away from the sysop is up.
        in.mouse = static_cast<int16_t>(r.buttons >> 16) > 0 ? MouseAction::WheelUp : MouseAction::WheelDown;
        return in;
    }
    if (r.mouseFlags & HWheeled) return {};
    const uint32_t now = r.buttons & (LeftButton | RightButton);
    const uint32_t pressed = now & ~s.buttons;
    const uint32_t before = s.buttons;
    s.buttons = now;
    if (pressed & LeftButton) in.mouse = MouseAction::LeftPress;
    else if (pressed & RightButton) in.mouse = MouseAction::RightPress;
    else if (now != before && now == 0) in.mouse = MouseAction::Release;
    else if (r.mouseFlags & Moved) in.mouse = MouseAction::Move;
    else return {};  // a button let go while another is still held
    return in;
}

}  // namespace

ConsoleInput TranslateRecord(const ConsoleRecord& r, ConsoleInputState& state) {
    ConsoleInput in;
    switch (r.type) {
    case ConsoleRecord::Type::Key:
        if (!r.keyDown || IsModifier(r.virtualKey)) return in;
        // An Alt-code's character arrives on the release of Alt, and a
        // pasted character may come with no key at all: no key of the PC.
        if (r.virtualKey == 0 && r.ch == 0) return in;
        in.kind = ConsoleInput::Kind::Key;
        in.key = KeyOf(r);
        in.count = std::max<int>(1, r.repeat);
        return in;
    case ConsoleRecord::Type::Mouse: return MouseOf(r, state);
    case ConsoleRecord::Type::Size:
        in.kind = ConsoleInput::Kind::Resize;
        in.cols = r.cols;
        in.rows = r.rows;
        return in;
    case ConsoleRecord::Type::Other: break;
    }
    return in;
}
