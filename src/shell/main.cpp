// plixcfg: the sysop's editor for CONFIG.PX.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "os/edit_lock.h"
#include "os/error_words.h"
#include "os/files.h"
#include "os/safe_text.h"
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
    "Usage: plixcfg [-C DIR]\n"
    "\n"
    "Run it in the door's folder, or name the folder with -C DIR. It edits\n"
    "CONFIG.PX there, creating it with the default settings when it is missing,\n"
    "and keeps a copy of the file as it found it in Config.Bak, so that everything\n"
    "done in one run can be undone at exit.\n"
    "\n"
    "  -C DIR     work in DIR as if started there; a symbolic link on the way is\n"
    "             followed only when it belongs to root or to you\n"
    "  -h, --help this text\n"
    "  --version  the version\n"
    "\n"
#ifdef _WIN32
    "The manual: README.txt beside plixcfg.exe; the whole one is README.md in the\n"
    "sources.\n";
#else
    "The manual: man plixcfg (doc/plixcfg.1 in the sources).\n";
#endif

constexpr char UsageLine[] = "plixcfg: takes only -C DIR (plixcfg --help tells more)\n";
// The way out, beside `cd`, when the folder may have been swapped since it.
constexpr char DashCWayOut[] = "use `plixcfg -C DIR`";

// Prints text on standard output: 0, or 1 when it cannot be written.
int Say(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "plixcfg: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// What the command line asks: --help and --version are answered at once,
// touching neither the terminal nor a file; -C DIR (or -CDIR) names the
// folder to work in. Anything else, a second -C among it, is refused.
struct Request {
    int status = -1;  // the program's status when it ends here, -1 to go on
    std::optional<std::string> folder;
};

Request ReadArguments(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return {Say(HelpText), {}};
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return {Say("plixcfg " PX_VERSION "\n"), {}};
    Request r;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        std::optional<std::string> dir;
        if (a == "-C" && i + 1 < argc) dir = argv[++i];
        else if (a.starts_with("-C") && a.size() > 2) dir = std::string(a.substr(2));
        if (!dir || dir->empty() || r.folder) {
            std::fputs(r.folder && dir ? "plixcfg: -C is given once (plixcfg --help tells more)\n" : UsageLine, stderr);
            return {2, {}};
        }
        r.folder = std::move(dir);
    }
    return r;
}

// The folder of -C, entered as plixconf -C enters it: 0, or the status
// after one line and the report, before the screen is set up.
int EnterNamedFolder(const std::string& dir) {
    const WalkResult entered = EnterFolder(dir);
    const int err = entered.err;
    if (err == 0) return 0;
    const int code = err == ENOENT || err == ENOTDIR ? 3 : CodeForErrno(err, FileUse::Reading);
    std::string why = UntrustedLinkMessage(entered.refusal, "plixcfg", DashCWayOut);
    if (why.empty()) why = err == ENOTDIR ? "not a folder" : PlainWords(code);
    std::fprintf(stderr, "plixcfg: cannot enter %s: %s\n", SafeForMessage(dir).c_str(), why.c_str());
    return ReportBeforeScreen(code);
}

}  // namespace

int main(int argc, char** argv) {
    FileSizeLimitFailsWrites();  // Config.Bak, a save: each failed write is reported
    const Request request = ReadArguments(argc, argv);
    if (request.status >= 0) return request.status;
    // Before the lock, which is taken on the folder worked in.
    if (request.folder)
        if (const int status = EnterNamedFolder(*request.folder)) return status;
    SetCrashReportWriter(WriteCrashReport);
    // Before the terminal is touched: a second editor is turned away, and a
    // planted link reported, with the screen as it was.
    const EditLockResult lock = TakeEditLock(ConfigFileName);
    if (lock.code) {
        if (const std::string link = UntrustedLinkMessage(lock.refusal, "plixcfg", DashCWayOut); !link.empty())
            std::fprintf(stderr, "plixcfg: CONFIG.PX: %s\n", link.c_str());
        else if (const std::string what = NotAFileMessage(lock.refusal); !what.empty())
            std::fprintf(stderr, "plixcfg: %s\n", what.c_str());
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
