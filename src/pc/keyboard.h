// The key reader. ReadKey calls the IdleHook at every pass of its wait and
// sleeps between passes until input arrives or the next second begins.
#pragma once
#include "pc/keys.h"

using IdleHookProc = void (*)();
void SetIdleHook(IdleHookProc hook);
IdleHookProc GetIdleHook();
// No idle hook for one scope (a question on the hook's own row).
struct IdleHookPaused {
    IdleHookPaused() : was(GetIdleHook()) { SetIdleHook(nullptr); }
    ~IdleHookPaused() { SetIdleHook(was); }
    IdleHookPaused(const IdleHookPaused&) = delete;
    IdleHookPaused& operator=(const IdleHookPaused&) = delete;
    IdleHookProc was;
};

// The screen is presented before each wait, except while more input is
// already waiting: a burst of keys is shown once, when it is handled.
Key ReadKey();
// For a question whose answer can erase or undo: shows the screen, throws
// away whatever was typed before the question could be seen, then reads.
Key ReadFreshKey();
// Where pasted text is taken: on, ReadKey returns its characters as typed
// keys (KeyNull for one that cannot be typed, to be refused); off, a paste
// is ignored. Returns the setting it replaces.
bool AcceptPaste(bool on);
// Where the mouse wheel means something (menus, a list that scrolls): on,
// ReadKey returns KeyWheelUp and KeyWheelDown; off, the wheel does nothing.
// Returns the setting it replaces.
bool AcceptWheel(bool on);
// An Accept setting for one scope.
template <bool (*Accept)(bool)>
struct Taken {
    explicit Taken(bool on) : was(Accept(on)) {}
    ~Taken() { Accept(was); }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    bool was;
};
using PasteTaken = Taken<AcceptPaste>;
using WheelTaken = Taken<AcceptWheel>;
// The paste the key just read came from: 0 for a typed key, else a number
// of its own for each paste, so that a field can tell where one paste ends.
int LastKeyPaste();
// Runs work once, the next time the key reader has shown the screen and is
// about to wait: start-up work that may follow the first frame but must be
// done before the first key is acted on. The work may read keys itself.
void AfterNextFrame(void (*work)());
// Waits until a key is available without taking it.
void WaitForKey();
// Columns the mouse must move beyond to count as a sideways move.
void SetMouseThreshold(int columns);
// Where the left button was pressed, for the KeyMouseLeftButton just read;
// false when that key carried no position (one typed ahead by a caller).
bool LastClickCell(int& col, int& row);
void ResetKeyboard();

// A refused key beeps once, however many keys were waiting behind it: keys
// already waiting when a beep sounds (a paste among them) stay silent.
void Tone(int hz, int ms);
