// The POSIX side of the program services: the image's base, the locale's
// character set, end signals held during a save.
#include <langinfo.h>
#include <link.h>
#include <signal.h>

#include <clocale>
#include <cstring>
#include <initializer_list>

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

EndRequestsHeld::EndRequestsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

EndRequestsHeld::~EndRequestsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }
