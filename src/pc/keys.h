// One key = one byte. Printable characters are 32..126; Backspace, Tab,
// Enter and Esc keep their control codes (8, 9, 13, 27), the null key is 0,
// and every other named key has a fixed code of its own in 128..255.
#pragma once
#include <cstdint>

using Key = uint8_t;

enum : Key {
    KeyNull = 0,  // no key of its own: a pasted character that cannot be typed gives it (to be
                  // refused), and a KeyHook returns it to end a menu
    KeyBackspace = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyEsc = 27,
    KeyUp = 128,
    KeyDown,
    KeyLeft,
    KeyRight,
    KeyHome,
    KeyEnd,
    KeyPgUp,
    KeyPgDn,
    KeyIns,
    KeyDel,
    KeyF1,  // F1..F10 are consecutive
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    KeyF6,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyShiftTab,
    KeyCtrlLeft,
    KeyCtrlRight,
    KeyAltD,
    KeyAltE,
    KeyMouseUp,
    KeyMouseDown,
    KeyMouseLeft,
    KeyMouseRight,
    KeyMouseLeftButton,
    KeyMouseRightButton,
    KeyWheelUp,  // menus take these as Up and Down; elsewhere they do nothing
    KeyWheelDown,
};

inline bool IsPrintable(Key k) { return k >= 32 && k <= 126; }
