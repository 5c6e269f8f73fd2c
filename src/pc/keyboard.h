// The key reader. ReadKey calls the IdleHook at every pass of its wait and
// sleeps between passes until input arrives or the next second begins.
#pragma once
#include "pc/keys.h"

using IdleHookProc = void (*)();
void SetIdleHook(IdleHookProc hook);

Key ReadKey();
// Waits until a key is available without taking it.
void WaitForKey();
// Columns the mouse must move beyond to count as a sideways move.
void SetMouseThreshold(int columns);
// Where the left button was pressed, for the KeyMouseLeftButton just read;
// false when that key carried no position (one typed ahead by a caller).
bool LastClickCell(int& col, int& row);
void ResetKeyboard();

void Tone(int hz, int ms);
