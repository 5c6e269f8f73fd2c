// Placeholder until the terminal device lands.
#include "terminal_device.h"

std::unique_ptr<Device> OpenTerminalDevice(std::string& error) {
    error = "plixcfg: no terminal device yet";
    return nullptr;
}
