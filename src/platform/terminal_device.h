// The device on a real terminal (ncursesw), talking to /dev/tty.
#pragma once
#include <memory>
#include <string>

#include "device.h"

// Opens the terminal and takes over the screen. On failure (no /dev/tty,
// unknown TERM) returns nullptr and a one-line reason in error, having
// changed nothing.
std::unique_ptr<Device> OpenTerminalDevice(std::string& error);
