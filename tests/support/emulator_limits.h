// What the emulator a cross build's tests run under cannot do, found by
// trying it, so that a test skips only that and names it.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace px::test {

// Empty when sig can be sent; otherwise why not. qemu-user has no host
// signal left to carry some guest real-time signals (7.2: 63 and 64), and
// refuses kill() of them with EINVAL. Natively nothing is ever refused: a
// refusal there is the test's failure, not a skip.
inline std::string EmulatorCannotSend(int sig) {
#ifdef PX_TEST_EMULATOR
    sigset_t one, was;
    sigemptyset(&one);
    sigaddset(&one, sig);
    if (sigprocmask(SIG_BLOCK, &one, &was) != 0) return "";
    std::string why;
    if (kill(getpid(), sig) != 0 && errno == EINVAL)
        why = std::string(PX_TEST_EMULATOR) + " cannot deliver signal " + std::to_string(sig) + " (" + strsignal(sig) +
              "): kill() gives EINVAL";
    else {
        timespec now{0, 0};
        sigtimedwait(&one, nullptr, &now);
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return why;
#else
    (void)sig;
    return "";
#endif
}

}  // namespace px::test
