// plixcfg: the sysop's editor for CONFIG.PX.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "os/edit_lock.h"
#include "os/files.h"
#include "pc/install.h"
#ifdef _WIN32
#include "console/device.h"
#else
#include "terminal/device.h"
#endif
#include "shell/app.h"

#ifndef PX_VERSION
#define PX_VERSION "unknown"
#endif

namespace {

constexpr char HelpText[] =
    "plixcfg " PX_VERSION " - the editor for CONFIG.PX, the settings of the Plix User\n"
    "new-user questionnaire door.\n"
    "\n"
    "Usage: plixcfg\n"
    "\n"
    "Run it in the door's folder. It edits CONFIG.PX there, creating it with the\n"
    "default settings when it is missing, and keeps a copy of the file as it found\n"
    "it in Config.Bak, so that everything done in one run can be undone at exit.\n"
    "It takes no options.\n"
    "\n"
#ifdef _WIN32
    "The manual: README.txt beside plixcfg.exe; the whole one is README.md in the\n"
    "sources.\n";
#else
    "The manual: man plixcfg (doc/plixcfg.1 in the sources).\n";
#endif

// The only arguments there are ask about the program; they touch neither
// the terminal nor a file.
int Arguments(int argc, char** argv) {
    const char* text = nullptr;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) text = HelpText;
    else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) text = "plixcfg " PX_VERSION "\n";
    if (!text) {
        std::fprintf(stderr, "plixcfg: takes no arguments (plixcfg --help tells more)\n");
        return 2;
    }
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "plixcfg: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return Arguments(argc, argv);
    SetCrashReportWriter(WriteCrashReport);
    // Before the terminal is touched: a second editor is turned away, and a
    // planted link reported, with the screen as it was.
    const EditLockResult lock = TakeEditLock(ConfigFileName);
    if (lock.code) {
        if (const std::string link = UntrustedLinkMessage("plixcfg"); !link.empty())
            std::fprintf(stderr, "plixcfg: CONFIG.PX: %s\n", link.c_str());
        // The address is taken here, in the program's own code: a return address
        // taken inside the call may be the C library's that called main.
        return ReportBeforeScreen(lock.code);
    }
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
    const int status = RunProgram();
    // Asked to end by a signal: the terminal is restored, now the signal ends it.
    if (const int sig = EndingSignal()) EndBySignal(sig);
    return status;
}
