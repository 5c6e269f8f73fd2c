// The signals whose default action ends the process, the faults apart: the
// terminal is restored on each, and a save holds each back until its file
// is whole. One list, so the two can never disagree.
#pragma once
#include <signal.h>

#include <vector>

constexpr int EndSignals[] = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGSYS, SIGIO, SIGPWR, SIGTRAP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// EndSignals and the real-time signals (their numbers are known only at run time).
inline std::vector<int> EndSignalNumbers() {
    std::vector<int> signals(std::begin(EndSignals), std::end(EndSignals));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
}
