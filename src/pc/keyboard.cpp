#include "pc/keyboard.h"

#include <cstdlib>
#include <deque>

#include "pc/screen.h"

namespace {
IdleHookProc idleHook = nullptr;
std::deque<Key> pending;
int threshold = 0;
bool haveMouseRef = false;
int mouseRefCol = 0, mouseRefRow = 0;
bool haveClick = false;
int clickCol = 0, clickRow = 0;

// Turns one mouse event into a key, or KeyNull when it makes none.
Key MouseKey(const InputEvent& e) {
    switch (e.mouse) {
    case MouseAction::LeftPress:
        haveClick = true;
        clickCol = e.mouseCol;
        clickRow = e.mouseRow;
        return KeyMouseLeftButton;
    case MouseAction::RightPress: return KeyMouseRightButton;
    case MouseAction::Release: return KeyNull;
    case MouseAction::WheelUp: return KeyWheelUp;
    case MouseAction::WheelDown: return KeyWheelDown;
    case MouseAction::Move: break;
    }
    if (!haveMouseRef) {
        haveMouseRef = true;
        mouseRefCol = e.mouseCol;
        mouseRefRow = e.mouseRow;
        return KeyNull;
    }
    Key k = KeyNull;
    if (e.mouseRow < mouseRefRow) k = KeyMouseUp;
    else if (e.mouseRow > mouseRefRow) k = KeyMouseDown;
    else if (e.mouseCol - mouseRefCol > threshold) k = KeyMouseRight;
    else if (mouseRefCol - e.mouseCol > threshold) k = KeyMouseLeft;
    if (k != KeyNull) {
        mouseRefCol = e.mouseCol;
        mouseRefRow = e.mouseRow;
    }
    return k;
}
}  // namespace

void SetIdleHook(IdleHookProc hook) { idleHook = hook; }

Key ReadKey() {
    if (!pending.empty()) {
        // Its click position, if any, was kept when it was read.
        Key k = pending.front();
        pending.pop_front();
        if (idleHook) idleHook();  // at least once for every key, even one typed ahead
        return k;
    }
    haveClick = false;
    Device& dev = TheDevice();
    for (;;) {
        if (idleHook) idleHook();
        PresentScreen();
        // Sleep until input or the next wall-clock second, when the hook has
        // something new to show.
        const int ms = 1000 - dev.Now().millisecond;
        InputEvent e = dev.WaitInput(ms < 1 ? 1 : ms);
        switch (e.kind) {
        case InputEvent::Kind::None: break;
        case InputEvent::Kind::Key:
            if (e.key != KeyNull) return e.key;
            break;
        case InputEvent::Kind::Mouse:
            if (Key k = MouseKey(e); k != KeyNull) return k;
            break;
        case InputEvent::Kind::Closed: throw TerminalLost{e.exitStatus};
        }
    }
}

void WaitForKey() {
    if (pending.empty()) {
        Key k = ReadKey();
        pending.push_back(k);
    }
}

bool LastClickCell(int& col, int& row) {
    if (!haveClick) return false;
    col = clickCol;
    row = clickRow;
    return true;
}

void SetMouseThreshold(int columns) { threshold = columns < 0 ? 0 : columns; }

void ResetKeyboard() {
    pending.clear();
    threshold = 0;
    haveMouseRef = false;
    haveClick = false;
    idleHook = nullptr;
}

void Tone(int hz, int ms) { TheDevice().Tone(hz, ms); }
