// The POSIX side of the program services: the image's base, the locale's
// character set, end signals held during a save.
#include <langinfo.h>
#include <link.h>
#include <signal.h>

#include <clocale>
#include <cstring>

#include "os/end_signals.h"
#include "os/program.h"

namespace {
int FindBase(struct dl_phdr_info* info, size_t, void* data) {
    // The first object listed is the program itself.
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1;
}
}  // namespace

bool TextOutputIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

uintptr_t ImageBase() {
    static uintptr_t base = [] {
        uintptr_t b = 0;
        dl_iterate_phdr(FindBase, &b);
        return b;
    }();
    return base;
}

// Every ending signal waits; SIGXFSZ, which the save's own write raises at
// the file size limit, is ignored instead, so the write fails with EFBIG and
// the save is undone and reported. (Held, it would end the program the
// moment it was let through.)
EndRequestsHeld::EndRequestsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    static_assert(sizeof(struct sigaction) <= sizeof savedSizeAction_);
    sigset_t set;
    sigemptyset(&set);
    for (int s : EndSignalNumbers())
        if (s != SIGXFSZ) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, reinterpret_cast<struct sigaction*>(savedSizeAction_));
}

EndRequestsHeld::~EndRequestsHeld() {
    sigaction(SIGXFSZ, reinterpret_cast<struct sigaction*>(savedSizeAction_), nullptr);
    sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}
