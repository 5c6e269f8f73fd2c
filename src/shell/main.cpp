// plixcfg: the sysop's editor for CONFIG.PX.
#include <unistd.h>

#include <cstdio>

#include "config/config.h"
#include "os/edit_lock.h"
#include "pc/screen.h"
#include "terminal/device.h"
#include "shell/app.h"

int main() {
    SetCrashReportWriter(WriteCrashReport);
    // Before the terminal is touched: a second editor is turned away, and a
    // planted link reported, with the screen as it was.
    const EditLockResult lock = TakeEditLock(ConfigFileName);
    if (lock.code) return ReportBeforeScreen(lock.code);
    if (!lock.taken) {
        std::fprintf(stderr, "%s\n", EditLockRefusal(lock.holder).c_str());
        return 1;
    }
    std::string error;
    std::unique_ptr<Device> device = OpenTerminalDevice(error);
    if (!device) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    InstallDevice(device.get());
    return RunProgram();
}
