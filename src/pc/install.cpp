/*
 * Resets the screen onto the given device, then console and keyboard.
 */
#include "pc/install.h"

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

void InstallDevice(Device* d) {
    ResetScreen(d);
    ResetConsole();
    ResetKeyboard();
}
