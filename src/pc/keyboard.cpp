#include "pc/keyboard.h"

#include <cstdlib>
#include <deque>

#include "pc/screen.h"

namespace {
IdleHookProc idleHook = nullptr;
struct Typed {
    Key key;
    int paste;  // the paste it came from, 0 for a typed key
};
std::deque<Typed> pending;
void (*afterFrame)() = nullptr;
int pastes = 0;       // pastes begun so far: each has its number
int lastPaste = 0;    // the paste of the key last returned
int threshold = 0;
bool haveMouseRef = false;
int mouseRefCol = 0, mouseRefRow = 0;
bool haveClick = false;
int clickCol = 0, clickRow = 0;
bool acceptPaste = false;
bool acceptWheel = false;
bool inPaste = false;
bool beeped = false;  // a beep sounded since the key reader last had to wait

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

// The key an event makes, or false when it makes none here.
bool KeyOf(const InputEvent& e, bool takePaste, Key& key) {
    switch (e.kind) {
    case InputEvent::Kind::None: return false;
    case InputEvent::Kind::PasteEnd: inPaste = false; return false;
    case InputEvent::Kind::Key:
        if (e.pasted && !inPaste) ++pastes;
        inPaste = e.pasted;
        if (e.pasted) {
            if (!takePaste) return false;
            key = e.key;
            return true;
        }
        key = e.key;
        break;
    case InputEvent::Kind::Mouse:
        inPaste = false;
        key = MouseKey(e);
        break;
    case InputEvent::Kind::Closed: throw TerminalLost{e.exitStatus};
    }
    if (!acceptWheel && (key == KeyWheelUp || key == KeyWheelDown)) return false;
    return key != KeyNull;
}

// fresh: whatever is already waiting is thrown away, and the screen is
// shown before the wait in any case.
Key Read(bool takePaste, bool fresh) {
    if (fresh) pending.clear();
    if (!pending.empty()) {
        // Its click position, if any, was kept when it was read.
        Key k = pending.front().key;
        lastPaste = pending.front().paste;
        pending.pop_front();
        if (idleHook) idleHook();  // at least once for every key, even one typed ahead
        return k;
    }
    haveClick = false;
    Device& dev = TheDevice();
    for (;;) {
        if (idleHook) idleHook();
        if (fresh) {
            while (dev.InputWaiting()) {
                Key ignored = KeyNull;
                KeyOf(dev.WaitInput(0), false, ignored);
            }
        }
        // With more input already there, it is handled before anything is
        // shown: a burst costs one frame, not one a key.
        if (fresh || !dev.InputWaiting() || afterFrame) {
            PresentScreen();
            if (!inPaste) beeped = false;
        }
        if (void (*work)() = afterFrame) {
            afterFrame = nullptr;
            work();
            continue;  // what it drew is shown before the wait
        }
        fresh = false;
        // Sleep until input or the next wall-clock second, when the hook has
        // something new to show.
        const int ms = 1000 - dev.Now().millisecond;
        const InputEvent e = dev.WaitInput(ms < 1 ? 1 : ms);
        if (Key k = KeyNull; KeyOf(e, takePaste, k)) {
            lastPaste = e.kind == InputEvent::Kind::Key && e.pasted ? pastes : 0;
            return k;
        }
    }
}
}  // namespace

void SetIdleHook(IdleHookProc hook) { idleHook = hook; }
IdleHookProc GetIdleHook() { return idleHook; }

Key ReadKey() { return Read(acceptPaste, false); }

Key ReadFreshKey() { return Read(false, true); }

bool AcceptPaste(bool on) {
    const bool was = acceptPaste;
    acceptPaste = on;
    return was;
}

bool AcceptWheel(bool on) {
    const bool was = acceptWheel;
    acceptWheel = on;
    return was;
}

void WaitForKey() {
    if (pending.empty()) {
        Key k = ReadKey();
        pending.push_back({k, lastPaste});
    }
}

int LastKeyPaste() { return lastPaste; }

void AfterNextFrame(void (*work)()) { afterFrame = work; }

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
    acceptPaste = false;
    acceptWheel = false;
    inPaste = false;
    beeped = false;
    pastes = 0;
    lastPaste = 0;
    afterFrame = nullptr;
}

void Tone(int hz, int ms) {
    if (beeped) return;
    beeped = true;
    TheDevice().Tone(hz, ms);
}
