// Putting the device in: the one place that knows every part of the PC, so
// that the screen, the console and the key reader stand in order below it.
#pragma once
#include "pc/device.h"

// Installs the device that presents the screen and supplies keys, clock etc.,
// and resets the screen, console, keyboard and window state to start-up.
void InstallDevice(Device* device);
