// plixcfg: the sysop's editor for CONFIG.PX.
#include <unistd.h>

#include <cstdio>

#include "os/edit_lock.h"
#include "pc/screen.h"
#include "terminal/device.h"
#include "shell/app.h"

int main() {
    SetCrashReportWriter(WriteCrashReport);
    std::string error;
    std::unique_ptr<Device> device = OpenTerminalDevice(error);
    if (!device) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (const pid_t holder = TakeEditLock()) {
        device->Shutdown({});
        std::fprintf(stderr, "CONFIG.PX is being edited by another plixcfg, process %ld\n",
                     static_cast<long>(holder));
        return 1;
    }
    InstallDevice(device.get());
    return RunProgram();
}
