// plixcfg: the sysop's editor for CONFIG.PX.
#include <cstdio>

#include "platform/screen.h"
#include "platform/terminal_device.h"
#include "shell/app.h"

int main() {
    std::string error;
    std::unique_ptr<Device> device = OpenTerminalDevice(error);
    if (!device) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    InstallDevice(device.get());
    return RunProgram();
}
