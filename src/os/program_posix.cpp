// The POSIX side of the program services: the image's base and code, the
// locale's character set, end signals held during a save.
#include <langinfo.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "os/end_signals.h"
#include "os/program.h"

namespace {
struct LoadedProgram {
    uintptr_t base = 0;
    CodeRange code;
};

int LearnProgram(struct dl_phdr_info* info, size_t, void* data) {
    // The first object listed is the program itself.
    LoadedProgram& program = *static_cast<LoadedProgram*>(data);
    program.base = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const uintptr_t low = info->dlpi_addr + ph.p_vaddr, high = low + ph.p_memsz;
        if (program.code.low == 0 || low < program.code.low) program.code.low = low;
        if (high > program.code.high) program.code.high = high;
    }
    return 1;
}

const LoadedProgram& Program() {
    static const LoadedProgram program = [] {
        LoadedProgram p;
        dl_iterate_phdr(LearnProgram, &p);
        return p;
    }();
    return program;
}
}  // namespace

bool TextOutputIsUtf8() {
    // Only the character type: numbers, collation and the rest stay "C".
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void WriteOutText(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, text, size);
        if (w <= 0) return;
        text += w;
        size -= static_cast<size_t>(w);
    }
}

uintptr_t ImageBase() { return Program().base; }

CodeRange ProgramCode() { return Program().code; }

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

void FileSizeLimitFailsWrites() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
