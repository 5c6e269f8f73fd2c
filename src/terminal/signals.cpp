// Signals: the ones that end the program, the resize, and the faults whose
// handler restores the terminal and then lets the report be written. Also
// standard error, held back while the screen is up.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/end_signals.h"
#include "os/program.h"
#include "terminal/device_parts.h"

#if defined(__GLIBC__)
extern "C" void* __libc_stack_end;  // the C library's: the stack's top at the program's start
#endif

namespace terminal_device {

volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t stopPending = 0;
volatile sig_atomic_t continuePending = 0;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t screenUp = 0;

namespace {

std::atomic<CrashReportWriter> crashWriter{nullptr};

// Prepared at start-up, so that the crash handler only has to write it.
char resetString[512];
size_t resetLength = 0;
int crashTtyFd = -1;
struct termios crashModes;
int crashStderr = -1;  // the real standard error while it is held back

alignas(16) char altStack[64 * 1024];

void Wake() {
    const int saved = errno;
    if (wakePipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = write(wakePipe[1], &b, 1);
    }
    errno = saved;
}

void OnEndSignal(int sig) {
    pendingSignal = sig;
    Wake();
}

void OnResize(int) {
    resizePending = 1;
    Wake();
}

void OnStop(int) {
    stopPending = 1;
    Wake();
}

void OnContinue(int) {
    continuePending = 1;
    Wake();
}

// The program's own code and the main thread's stack, learnt before any
// handler can need them.
uintptr_t codeLow = 0, codeHigh = 0;
uintptr_t stackLow = 0, stackHigh = 0;
bool codeLearnt = false;

void LearnProgramCode() {
    if (codeLearnt) return;
    codeLearnt = true;
    const CodeRange code = ProgramCode();
    codeLow = code.low;
    codeHigh = code.high;
#if defined(__GLIBC__)
    // The main thread's stack from its known limits: its top as the C
    // library found it at the start, its depth the limit the kernel grows it
    // to. The library's own query reads /proc/self/maps line by line.
    struct rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) == 0) {
        constexpr uintptr_t Deepest = uintptr_t{1} << 30;  // an unlimited stack, as far as a scan could go
        const uintptr_t depth = limit.rlim_cur == RLIM_INFINITY ? Deepest : std::min<uintptr_t>(limit.rlim_cur, Deepest);
        stackHigh = reinterpret_cast<uintptr_t>(__libc_stack_end);
        stackLow = stackHigh > depth ? stackHigh - depth : 0;
    }
#else
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0) {
            stackLow = reinterpret_cast<uintptr_t>(base);
            stackHigh = stackLow + size;
        }
        pthread_attr_destroy(&attr);
    }
#endif
}

uintptr_t FaultAddress(int sig, const siginfo_t* info, const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc)
        return ProgramCodeAddress(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]),
                                  static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]));
#elif defined(__i386__)
    if (uc)
        return ProgramCodeAddress(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]),
                                  static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]));
#elif defined(__aarch64__)
    if (uc) return ProgramCodeAddress(static_cast<uintptr_t>(uc->uc_mcontext.pc), static_cast<uintptr_t>(uc->uc_mcontext.sp));
#elif defined(__arm__)
    if (uc)
        return ProgramCodeAddress(static_cast<uintptr_t>(uc->uc_mcontext.arm_pc),
                                  static_cast<uintptr_t>(uc->uc_mcontext.arm_sp));
#else
    (void)uc;
#endif
    // Without the machine context only these carry the instruction's address.
    if (info && (sig == SIGFPE || sig == SIGILL)) return reinterpret_cast<uintptr_t>(info->si_addr);
    return 0;
}

void OnCrash(int sig, siginfo_t* info, void* context) {
    if (screenUp) {
        WriteAll(crashTtyFd, resetString, resetLength);  // only write(): safe in a handler
        tcsetattr(crashTtyFd, TCSANOW, &crashModes);
    }
    if (crashStderr >= 0) dup2(crashStderr, STDERR_FILENO);
    int status = 128 + sig;
    if (CrashReportWriter writer = crashWriter.load()) status = writer(STDOUT_FILENO, sig, FaultAddress(sig, info, context));
    _exit(status);
}

void AppendReset(const char* s) {
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    const size_t n = std::strlen(s);
    if (resetLength + n >= sizeof resetString) return;
    std::memcpy(resetString + resetLength, s, n);
    resetLength += n;
}

// One call sets the handler and returns the old action; a signal the
// program was started with ignored (nohup) is put back to ignored, so only
// then is there a second call. The caller blocks the signals meanwhile: one
// arriving between the two calls stays pending, and is dropped when the
// action goes back to ignored.
bool CatchUnlessIgnored(int sig, const struct sigaction& ours, struct sigaction& old) {
    if (sigaction(sig, &ours, &old) != 0) return false;
    if (old.sa_handler != SIG_IGN) return true;
    sigaction(sig, &old, nullptr);
    return false;
}

}  // namespace

void TerminalDevice::InstallSignals() {
    LearnProgramCode();
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    pendingSignal = 0;
    resizePending = 0;

    const std::vector<int> ends = EndSignalNumbers();
    sigset_t caught, wasBlocked;
    sigemptyset(&caught);
    for (int sig : ends) sigaddset(&caught, sig);
    sigaddset(&caught, SIGTSTP);
    sigaddset(&caught, SIGCONT);
    sigprocmask(SIG_BLOCK, &caught, &wasBlocked);

    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: the wait must come back to see the flag.
    sa.sa_handler = OnEndSignal;
    for (int sig : ends) endCaught[sig] = CatchUnlessIgnored(sig, sa, oldEnd[sig]);

    sa.sa_handler = OnResize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &oldWinch);

    // Suspending gives the terminal back first; SIGTTIN and SIGTTOU keep
    // their default, a stop that leaves the terminal as it is.
    stopPending = 0;
    continuePending = 0;
    sa.sa_handler = OnStop;
    stopCaught = CatchUnlessIgnored(SIGTSTP, sa, oldStop);
    sa.sa_handler = OnContinue;
    contCaught = CatchUnlessIgnored(SIGCONT, sa, oldCont);
    sigprocmask(SIG_SETMASK, &wasBlocked, nullptr);

    stack_t st{};
    st.ss_sp = altStack;
    st.ss_size = sizeof altStack;
    sigaltstack(&st, &oldStack);
    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_sigaction = OnCrash;
    crash.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_SIGINFO;
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &crash, &oldCrash[i]);
    signalsInstalled = true;
}

void TerminalDevice::RestoreSignals() {
    if (!signalsInstalled) return;
    signalsInstalled = false;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (endCaught[sig]) sigaction(sig, &oldEnd[sig], nullptr);
        endCaught[sig] = false;
    }
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &oldCrash[i], nullptr);
    sigaction(SIGWINCH, &oldWinch, nullptr);
    if (stopCaught) sigaction(SIGTSTP, &oldStop, nullptr);
    if (contCaught) sigaction(SIGCONT, &oldCont, nullptr);
    stopCaught = contCaught = false;
    sigaltstack(&oldStack, nullptr);
    for (int& p : wakePipe) {
        if (p >= 0) close(p);
        p = -1;
    }
}

// The terminal as the shell had it, then the stop itself; where the kernel
// does not stop the process (no job control), it goes on as if continued.
void TerminalDevice::Suspend() {
    if (!suspended) {
        AwaitProbeAnswerAtEnd();  // not to be echoed in the shell
        suspended = true;
        screenUp = 0;
        const std::string plain = writer->Plain();
        WriteAll(fd, plain.data(), plain.size());
        curs_set(1);  // the library's idea of the cursor follows the terminal's
        visibility = -1;
        WriteAll(fd, resetString, resetLength);
        shapeShown = -1;
        if (tcgetattr(fd, &programModes) != 0) programModes = foundModes;
        tcsetattr(fd, TCSADRAIN, &foundModes);
    }
    resumeWanted = true;
    if (!stopCaught) return;
    struct sigaction plainStop {};
    plainStop.sa_handler = SIG_DFL;
    sigemptyset(&plainStop.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &plainStop, &ours);
    sigset_t set, was;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, &was);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &was, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
}

void TerminalDevice::PrepareReset() {
    resetLength = 0;
    if (mouse) AppendReset(MouseOff);
    AppendReset(PasteOff);
    AppendReset(Capability("sgr0"));
    if (!utf8) AppendReset(Capability("rmacs"));
    AppendReset(Capability("cnorm"));
    AppendReset(shapeReset.c_str());
    AppendReset(Capability("rmkx"));
    AppendReset(Capability("rmcup"));
    crashTtyFd = fd;
    crashModes = foundModes;
}

void TerminalDevice::HoldBackStderr() {
    // Kept in an unnamed file and shown once the screen is gone, so that
    // nothing scribbles over the screen and nothing is lost.
    // In memory where the system offers it: no file system's inode to make
    // before the first frame.
    heldStderr = memfd_create("plixcfg-stderr", MFD_CLOEXEC);
    if (heldStderr < 0) heldStderr = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (heldStderr < 0) heldStderr = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (heldStderr < 0) return;
    savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedStderr < 0) {
        close(heldStderr);
        heldStderr = -1;
        return;
    }
    std::fflush(stderr);
    dup2(heldStderr, STDERR_FILENO);
    crashStderr = savedStderr;
}

void TerminalDevice::RestoreStderr() {
    if (savedStderr < 0) return;
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    crashStderr = -1;
    close(savedStderr);
    savedStderr = -1;
    if (lseek(heldStderr, 0, SEEK_SET) == 0) {
        char buf[4096];
        size_t total = 0;
        ssize_t n;
        while (total < (1u << 20) && (n = read(heldStderr, buf, sizeof buf)) > 0) {
            WriteAll(STDERR_FILENO, buf, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
        }
    }
    close(heldStderr);
    heldStderr = -1;
}

}  // namespace terminal_device

// Reads the stack beyond any one object: no sanitizer may take that for a fault.
[[gnu::no_sanitize_address]] uintptr_t ProgramCodeAddress(uintptr_t pc, uintptr_t sp) {
    using namespace terminal_device;
    LearnProgramCode();  // done already where a handler calls this
    auto own = [](uintptr_t a) { return a >= codeLow && a < codeHigh; };
    if (own(pc) || sp < stackLow || sp >= stackHigh) return pc;
    // The fault lies in a library: the return address into the program
    // nearest the top of the stack is the call that led there.
    constexpr size_t Words = 16 * 1024;
    sp &= ~(sizeof(uintptr_t) - 1);
    const auto* word = reinterpret_cast<const uintptr_t*>(sp);
    const size_t count = std::min<uintptr_t>(Words, (stackHigh - sp) / sizeof(uintptr_t));
    for (size_t i = 0; i < count; ++i)
        if (own(word[i])) return word[i];
    return pc;
}

void SetCrashReportWriter(CrashReportWriter writer) { terminal_device::crashWriter.store(writer); }

int EndingSignal() { return terminal_device::pendingSignal; }

void EndBySignal(int sig) {
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Not ended by it after all (a signal the system would not deliver).
    _exit(128 + sig);
}
