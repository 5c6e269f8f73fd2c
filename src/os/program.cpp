#include "os/program.h"

#include <langinfo.h>
#include <link.h>
#include <signal.h>

#include <clocale>
#include <cstring>
#include <initializer_list>

namespace {
ExitState exitState;
ExitProc exitHandler = nullptr;

int FindBase(struct dl_phdr_info* info, size_t, void* data) {
    // The first object listed is the program itself.
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1;
}
}  // namespace

[[gnu::noinline]] uintptr_t CodeAddressHere() { return PX_CALLER_ADDRESS(); }

void Halt(int code) { throw ProgramHalt{code}; }

ExitState& Exit() { return exitState; }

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

void SetFailureLocation(uintptr_t address) {
    if (address == 0) {
        exitState.segment = exitState.offset = 0;
        return;
    }
    const uintptr_t rel = address - ImageBase();
    exitState.segment = static_cast<uint16_t>(rel >> 16);
    exitState.offset = static_cast<uint16_t>(rel & 0xFFFF);
}

ExitProc InstallExitHandler(ExitProc handler) {
    ExitProc previous = exitHandler;
    exitHandler = handler;
    return previous;
}

void RunExitHandler() {
    if (exitHandler) exitHandler();
}

EndRequestsHeld::EndRequestsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

EndRequestsHeld::~EndRequestsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }
